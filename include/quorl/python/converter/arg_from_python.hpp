// arg_from_python<T>: the conversion of one argument of a wrapped C++ function.
//
//   arg_from_python<T> c(source);  // stage 1 only: no side effects, no Python object created
//   if (c.convertible()) f(c());   // stage 2, at most once; the result binds to a T parameter
//
// Values and const references convert by value (two stages, the value built in the object's own
// storage and destroyed with it); non-const references and pointers find an existing C++ object
// (None gives a null pointer), except that a non-const reference to a value-converted type binds
// to a temporary when there is none; object types are admitted by their object_manager_traits.
#pragma once

#include <quorl/python/converter/builtin_arguments.hpp>
#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/converter/shared_ptr_from_python.hpp>
#include <quorl/python/detail/stl_support.hpp>
#include <quorl/python/object/find_instance.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorl::python::converter {

// Whether a non-const T& parameter binds to a temporary converted by value for the call when the
// argument holds no T itself: true for the types that convert by value (numbers, strings,
// std::shared_ptr, and the types a header converts automatically, such as those of stl.hpp);
// false for classes, whose references must refer to an existing object. Changes to such a
// temporary are not written back.
template <class T> struct converts_by_value : std::is_arithmetic<T> {};
template <class C, class Tr, class A>
struct converts_by_value<std::basic_string<C, Tr, A>> : std::true_type {};
template <class T> struct converts_by_value<std::shared_ptr<T>> : std::true_type {};
template <class T, class = void> struct has_automatic_conversions : std::true_type {};
template <class T>
struct has_automatic_conversions<T, typename automatic_conversions<T>::not_specialised>
    : std::false_type {};
template <class T>
struct binds_temporary
    : std::bool_constant<converts_by_value<T>::value || has_automatic_conversions<T>::value> {};

namespace detail {

template <class T> using bare_t = std::remove_cv_t<std::remove_reference_t<T>>;

inline char direct_path_tag;

// What a by-value conversion keeps for its call: the objects a value that holds views points
// into (nothing for other types).
template <bool HoldsViews> struct view_storage {
    struct scope {
        explicit scope(view_storage &) noexcept {}
    };
};
template <> struct view_storage<true> {
    stl::conversion_storage storage;
    struct scope : stl::conversion_scope {
        explicit scope(view_storage &s) noexcept : stl::conversion_scope(s.storage) {}
    };
};

// A T&& parameter, and a T parameter of a type that cannot be copied, take the value by moving
// from what the conversion found: the C++ object of the instance passed (left in its moved-from
// state) or a temporary built for the call.
template <class T>
inline constexpr bool moves_argument_v = std::is_rvalue_reference_v<T> ||
                                         (!std::is_reference_v<T> && std::is_class_v<T> &&
                                          !std::is_copy_constructible_v<T> &&
                                          std::is_move_constructible_v<T>);

// The argument as a parameter of type T takes it, from the converted value at `p`.
template <class T> inline decltype(auto) argument_value(void *p) noexcept {
    using value_type = bare_t<T>;
    if constexpr (moves_argument_v<T>)
        return static_cast<value_type &&>(*static_cast<value_type *>(p));
    else
        return static_cast<value_type const &>(*static_cast<value_type const *>(p));
}

// By value: T, T const, T const&, T&&. Built-in types take the direct path when it applies:
// stage 1 inline, stage 2 one call.
template <class T>
class rvalue_arg_from_python : private view_storage<stl::holds_views_v<bare_t<T>>> {
    using views = view_storage<stl::holds_views_v<bare_t<T>>>;

public:
    using value_type = bare_t<T>;

    explicit rvalue_arg_from_python(PyObject *source) : m_source(source), m_data(stage1(source)) {}

    bool convertible() const noexcept { return m_data.stage1.result != nullptr; }

    decltype(auto) operator()() { return argument_value<T>(address()); }

    // Stage 2 ahead of the call (see detail::call_with_arguments): whether a build step ran,
    // which may run Python code.
    bool prepare() {
        bool const builds = !m_data.built() && m_data.stage1.build;
        (void)address();
        return builds;
    }
    // After stage 2: whether an existing C++ object found in stage 1 is still the one found.
    bool unchanged(PyObject *source) const noexcept {
        if (m_data.built() || !m_data.stage1.result)
            return true;
        if constexpr (has_direct_path) {
            if (m_data.stage1.result == direct_marker())
                return true;
        }
        return rvalue_from_python_stage1(source, registered<value_type>::converters).result ==
               m_data.stage1.result;
    }

private:
    void *address() {
        if constexpr (has_direct_path) {
            if (m_data.stage1.result == direct_marker()) {
                void *storage = m_data.storage;
                new (storage) value_type(builtin_value<value_type>(m_source));
                m_data.stage1.result = storage;
                return storage;
            }
        }
        if (!m_data.built()) {
            typename views::scope keep(*this);
            rvalue_from_python_stage2(m_source, m_data.stage1, registered<value_type>::converters);
        }
        return m_data.stage1.result;
    }

    static constexpr bool has_direct_path =
        builtin_argument_of<value_type> != builtin_argument::none;

    // Stage 1's result for an object the direct path takes: neither null, nor the storage, nor the
    // address of an existing C++ object of this type.
    static void *direct_marker() noexcept { return &direct_path_tag; }

    static rvalue_from_python_stage1_data stage1(PyObject *source) noexcept {
        registration const &converters = registered<value_type>::converters;
        if constexpr (has_direct_path) {
            switch (decide_builtin<value_type>(source, converters)) {
            case builtin_decision::accept:
                return {direct_marker(), nullptr};
            case builtin_decision::refuse:
                return {nullptr, nullptr};
            case builtin_decision::undecided:
                break;
            }
        }
        return rvalue_from_python_stage1(source, converters);
    }

    PyObject *m_source;
    rvalue_from_python_data<value_type> m_data;
};

// Non-const reference: an existing C++ object.
template <class T> class reference_arg_from_python {
public:
    using value_type = std::remove_reference_t<T>;

    explicit reference_arg_from_python(PyObject *source)
        : m_result(get_lvalue_from_python(source, registered<value_type>::converters)) {}

    bool convertible() const noexcept { return m_result != nullptr; }
    T operator()() const { return *static_cast<value_type *>(m_result); }
    bool unchanged(PyObject *source) const noexcept {
        return get_lvalue_from_python(source, registered<value_type>::converters) == m_result;
    }

private:
    void *m_result;
};

// A non-const reference to a value-converted type (binds_temporary): the C++ object the argument
// holds when it holds one (a bound container, the std::shared_ptr of a holder), else a
// temporary converted by value, which lives until the call returns; changes to it are not
// written back to the argument.
template <class T> class temporary_reference_arg_from_python {
public:
    using value_type = std::remove_reference_t<T>;

    explicit temporary_reference_arg_from_python(PyObject *source)
        : m_result(get_lvalue_from_python(source, registered<value_type>::converters)) {
        if (!m_result)
            m_temporary.emplace(source);
    }

    bool convertible() const noexcept { return m_result != nullptr || m_temporary->convertible(); }
    T operator()() {
        if (m_result)
            return *static_cast<value_type *>(m_result);
        // The by-value conversion built a value of its own, which this parameter may change.
        return const_cast<value_type &>((*m_temporary)());
    }
    bool prepare() { return m_temporary ? m_temporary->prepare() : false; }
    bool unchanged(PyObject *source) const noexcept {
        return m_temporary ? m_temporary->unchanged(source)
                           : get_lvalue_from_python(source, registered<value_type>::converters) ==
                                 m_result;
    }

private:
    void *m_result;
    std::optional<rvalue_arg_from_python<value_type const &>> m_temporary;
};

// Pointer (possibly to const, possibly through a const reference): an existing object or None.
template <class T> class pointer_arg_from_python {
public:
    using pointer = bare_t<T>;
    using pointee = std::remove_pointer_t<pointer>;

    explicit pointer_arg_from_python(PyObject *source)
        : m_result(source == Py_None
                       ? source
                       : get_lvalue_from_python(source, registered<pointee>::converters)),
          m_none(source == Py_None) {}

    bool convertible() const noexcept { return m_result != nullptr; }
    pointer operator()() const { return m_none ? nullptr : static_cast<pointer>(m_result); }
    bool unchanged(PyObject *source) const noexcept {
        return m_none ||
               get_lvalue_from_python(source, registered<pointee>::converters) == m_result;
    }

private:
    void *m_result;
    bool m_none;
};

// An untyped pointer: the pointer a capsule carries (whatever its name), null for None.
template <class T> class void_pointer_arg_from_python {
public:
    using pointer = bare_t<T>;

    explicit void_pointer_arg_from_python(PyObject *source) noexcept
        : m_none(source == Py_None),
          m_result(PyCapsule_CheckExact(source)
                       ? PyCapsule_GetPointer(source, PyCapsule_GetName(source))
                       : nullptr) {}

    bool convertible() const noexcept { return m_none || m_result; }
    pointer operator()() const noexcept { return m_none ? nullptr : m_result; }

private:
    bool m_none;
    void *m_result;
};

// The raw object pointer itself: always convertible, borrowed.
class pyobject_arg_from_python {
public:
    explicit pyobject_arg_from_python(PyObject *source) noexcept : m_source(source) {}
    bool convertible() const noexcept { return true; }
    PyObject *operator()() const noexcept { return m_source; }

private:
    PyObject *m_source;
};

// api::object and the value classes over Python types.
template <class T> class object_arg_from_python {
public:
    using traits = object_manager_traits<bare_t<T>>;

    explicit object_arg_from_python(PyObject *source) : m_source(source) {}
    bool convertible() const { return traits::check(m_source); }
    bare_t<T> operator()() const { return traits::borrow(m_source); }

private:
    PyObject *m_source;
};

// TypeError: the object of a std::unique_ptr argument was taken over by another conversion.
[[noreturn]] QUORL_PYTHON_DECL void throw_moved_out();

// std::unique_ptr<T> by value: the object of an instance that holds it through a
// std::unique_ptr<T> is taken over; the instance is left empty, and converts to nothing after
// that. An instance that owns an object of a class derived from T through its own
// std::unique_ptr (a derived class's instance created in Python) hands it over too, when T's
// destructor is virtual. None gives a null pointer.
template <class T> class unique_ptr_arg_from_python {
public:
    using pointer = bare_t<T>;
    using element = typename pointer::element_type;
    static_assert(std::is_same_v<pointer, std::unique_ptr<element>>,
                  "a std::unique_ptr parameter with a custom deleter cannot take over a Python "
                  "object's C++ object: take std::unique_ptr<T>, a reference or a shared_ptr");
    static_assert(!std::is_reference_v<T>,
                  "a std::unique_ptr parameter is taken by value, so that the function owns what "
                  "it receives");

    explicit unique_ptr_arg_from_python(PyObject *source)
        : m_held(source == Py_None ? nullptr
                                   : static_cast<pointer *>(objects::find_instance_impl(
                                         source, type_id<pointer>(), false))),
          m_none(source == Py_None) {
        if (m_held && !*m_held)
            stl::note_reason(
                source, PyUnicode_FromString("its C++ object was moved out to a std::unique_ptr"));
        if (!m_held && !m_none)
            find_derived_owner(source);
        if (((m_held && *m_held) || m_owner) && objects::buffer_in_use(source)) {
            // Its memory is still viewed: taking it would leave the views reading freed memory.
            m_held = nullptr;
            m_owner = nullptr;
            stl::note_reason(source, PyUnicode_FromString("its C++ object is exported through a "
                                                          "buffer that is still in use"));
        }
    }

    bool convertible() const noexcept { return m_none || (m_held && *m_held) || m_owner; }
    // The holder this parameter takes over (null for None): two parameters must not share one.
    void const *holder() const noexcept {
        return m_held ? static_cast<void const *>(m_held) : m_owner;
    }
    pointer operator()() const {
        if (m_none)
            return pointer();
        if (m_owner) {
            // Converting another argument may have run Python code that took the object first.
            void *address = m_owner->unique_address(type_id<element>());
            if (!address)
                throw_moved_out();
            m_owner->release_ownership();
            return pointer(static_cast<element *>(address));
        }
        if (!*m_held)
            throw_moved_out();
        return std::move(*m_held);
    }

private:
    void find_derived_owner(PyObject *source) {
        void *address;
        instance_holder *owner = objects::find_unique_owner(source, type_id<element>(), address);
        if (!owner) {
            if (objects::owns_cpp_object(source, false) == 0)
                stl::note_reason(source, PyUnicode_FromString(
                                             "it owns no C++ object to hand over (moved out to a "
                                             "std::unique_ptr, or owned by C++)"));
            return;
        }
        if constexpr (std::has_virtual_destructor_v<element>)
            m_owner = owner;
        else
            stl::note_reason(source,
                             PyUnicode_FromString("its C++ object is of a derived class, which a "
                                                  "std::unique_ptr to a base without a virtual "
                                                  "destructor cannot delete"));
    }

    pointer *m_held;
    instance_holder *m_owner = nullptr;
    bool m_none;
};

// A non-const char reference or pointer (char&, char*, char[]): the first character of a
// writable object, never of immutable text (str, bytes), which would be changed for every
// holder of the object. A non-empty bytearray gives its buffer, exported for the converter's
// lifetime so that the bytearray cannot be resized under the pointer; None gives a null pointer.
class QUORL_PYTHON_DECL writable_chars {
public:
    explicit writable_chars(PyObject *source, bool pointer) noexcept;
    writable_chars(writable_chars const &) = delete;
    writable_chars &operator=(writable_chars const &) = delete;
    ~writable_chars();
    bool convertible() const noexcept { return m_convertible; }
    char *get(); // stage 2: the characters (null for None); throws error_already_set

private:
    PyObject *m_source;
    char *m_found = nullptr; // from a registered lvalue converter
    Py_buffer m_view;        // the bytearray's buffer, once exported
    bool m_exported = false;
    bool m_convertible = false;
    bool m_none = false;
};

template <class T> class writable_char_argument {
public:
    static constexpr bool pointer = std::is_pointer_v<bare_t<T>>;
    explicit writable_char_argument(PyObject *source) noexcept : m_chars(source, pointer) {}
    bool convertible() const noexcept { return m_chars.convertible(); }
    bool prepare() {
        (void)m_chars.get();
        return false;
    }
    T operator()() {
        if constexpr (pointer)
            return m_chars.get();
        else
            return *m_chars.get();
    }

private:
    writable_chars m_chars;
};

template <class T>
inline constexpr bool is_writable_char_parameter_v =
    std::is_same_v<bare_t<T>, char *> ||
    (std::is_lvalue_reference_v<T> && std::is_same_v<std::remove_reference_t<T>, char>);

// The converter a header supplies for parameters of type T, as `type`; void for none.
// quorl/python/stl.hpp supplies them for std::reference_wrapper and for pointers to the types it
// converts by value.
template <class T, class = void> struct header_arg_from_python { using type = void; };

template <class T> struct is_unique_ptr : std::false_type {};
template <class T, class D> struct is_unique_ptr<std::unique_ptr<T, D>> : std::true_type {};

template <class T> struct select_arg_from_python {
    using bare = bare_t<T>;
    static_assert(!std::is_array_v<bare>, "array arguments are not supported: take a pointer");
    static_assert(!std::is_same_v<bare, std::wstring_view> &&
                      !std::is_same_v<bare, std::u16string_view> &&
                      !std::is_same_v<bare, std::u32string_view>,
                  "a wide string view parameter would view code units that no Python object "
                  "keeps: take std::wstring, std::u16string or std::u32string instead");
    using from_header = typename header_arg_from_python<T>::type;
    using type = std::conditional_t<
        !std::is_void_v<from_header>, from_header,
        std::conditional_t<
            is_unique_ptr<bare>::value, unique_ptr_arg_from_python<T>,
            std::conditional_t<
                is_writable_char_parameter_v<T>, writable_char_argument<T>,
                std::conditional_t<
                    std::is_same_v<bare, PyObject *>, pyobject_arg_from_python,
                    std::conditional_t<
                        std::is_same_v<bare, char const *> &&
                            (!std::is_reference_v<T> ||
                             std::is_const_v<std::remove_reference_t<T>>),
                        cstring_argument,
                        std::conditional_t<
                            is_object_manager_v<T>, object_arg_from_python<T>,
                            std::conditional_t<
                                std::is_pointer_v<bare>,
                                std::conditional_t<std::is_void_v<std::remove_pointer_t<bare>>,
                                                   void_pointer_arg_from_python<T>,
                                                   pointer_arg_from_python<T>>,
                                std::conditional_t<
                                    std::is_lvalue_reference_v<T> &&
                                        !std::is_const_v<std::remove_reference_t<T>>,
                                    std::conditional_t<binds_temporary<bare>::value,
                                                       temporary_reference_arg_from_python<T>,
                                                       reference_arg_from_python<T>>,
                                    rvalue_arg_from_python<T>>>>>>>>>;
};

} // namespace detail

// The converter class itself, for callers that hold one per parameter.
template <class T> using argument_converter_t = typename detail::select_arg_from_python<T>::type;

template <class T> class arg_from_python : public detail::select_arg_from_python<T>::type {
    using base = typename detail::select_arg_from_python<T>::type;

public:
    explicit arg_from_python(PyObject *source) : base(source) {}
};

// The Python type a parameter of type T expects, for signatures; may be null.
template <class T> struct expected_pytype_for_arg {
    static PyTypeObject const *get_pytype() {
        using bare = detail::bare_t<T>;
        if constexpr (std::is_same_v<bare, PyObject *>)
            return nullptr;
        else if constexpr (std::is_pointer_v<bare> && std::is_void_v<std::remove_pointer_t<bare>>)
            return nullptr; // a capsule
        else if constexpr (is_object_manager_v<T>)
            return object_manager_traits<bare>::get_pytype();
        else if constexpr (detail::is_unique_ptr<bare>::value)
            return registered<typename bare::element_type>::converters.expected_from_python_type();
        else
            return registered_pointee<T>::converters.expected_from_python_type();
    }
};

// The name function a signature shows for a parameter of type T: the record's own name when T
// is taken by value and converts through the registry; null otherwise.
template <class T> constexpr python_name_function python_name_for_arg() {
    using bare = detail::bare_t<T>;
    if constexpr (std::is_same_v<typename detail::select_arg_from_python<T>::type,
                                 detail::rvalue_arg_from_python<T>> ||
                  std::is_same_v<typename detail::select_arg_from_python<T>::type,
                                 detail::temporary_reference_arg_from_python<T>>)
        return [] { return registered<bare>::converters.python_name(); };
    else if constexpr (is_object_manager_v<T>)
        return python_name_of_traits<object_manager_traits<bare>>();
    else
        return nullptr;
}

} // namespace quorl::python::converter
