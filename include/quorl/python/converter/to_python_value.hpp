// to_python_value<T>: converts a C++ result (by value or const reference) to a new Python
// reference. Built-in types convert directly; every other type through its registry record,
// std::complex included (the runtime registers its conversion, so no header parses <complex>).
#pragma once

#include <quorl/python/converter/builtin_to_python.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/shared_ptr_deleter.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/object/make_instance.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorl::python {
namespace api {
class object;
template <class Policies> class proxy;
} // namespace api

namespace converter {

// Defined in object_manager.hpp, which needs api::object complete.
template <class T, class> struct object_manager_traits;

namespace detail {

// The conversion of a bare (unqualified, non-reference) type U. Each specialisation has
// `static PyObject* convert(U const&)` (a new reference, or null with the error set) and
// `static PyTypeObject const* pytype()`.
template <class U, class = void> struct value_to_python {
    // Through the registry: classes, enumerations and user converters.
    static constexpr bool via_registry = true;
    static PyObject *convert(U const &x) {
        try {
            return registered<U>::converters.to_python(std::addressof(x));
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static PyTypeObject const *pytype() {
        return registered<U>::converters.to_python_target_type();
    }
};

template <class U>
inline constexpr bool is_signed_integer_v =
    std::is_integral_v<U> &&std::is_signed_v<U> && !std::is_same_v<U, char> &&
    !std::is_same_v<U, wchar_t>;
template <class U>
inline constexpr bool is_unsigned_integer_v =
    std::is_integral_v<U> &&std::is_unsigned_v<U> && !std::is_same_v<U, bool> &&
    !std::is_same_v<U, char> && !std::is_same_v<U, wchar_t> && !std::is_same_v<U, char16_t> &&
    !std::is_same_v<U, char32_t>;

template <> struct value_to_python<bool> {
    static PyObject *convert(bool x) { return PyBool_FromLong(x); }
    static PyTypeObject const *pytype() { return &PyBool_Type; }
};
template <> struct value_to_python<char> {
    static PyObject *convert(char x) { return do_return_to_python(x); }
    static PyTypeObject const *pytype() { return compat::text_type(); }
};
template <class U> struct value_to_python<U, std::enable_if_t<is_signed_integer_v<U>>> {
    static PyObject *convert(U x) {
        if constexpr (sizeof(U) <= sizeof(long))
            return compat::int_from_long(x);
        else
            return compat::int_from_long_long(x);
    }
    static PyTypeObject const *pytype() { return compat::int_type(); }
};
template <class U> struct value_to_python<U, std::enable_if_t<is_unsigned_integer_v<U>>> {
    static PyObject *convert(U x) {
        if constexpr (sizeof(U) <= sizeof(unsigned long))
            return compat::int_from_unsigned_long(x);
        else
            return compat::int_from_unsigned_long_long(x);
    }
    static PyTypeObject const *pytype() { return compat::int_type(); }
};
template <class U> struct value_to_python<U, std::enable_if_t<std::is_floating_point_v<U>>> {
    static PyObject *convert(U x) { return PyFloat_FromDouble(static_cast<double>(x)); }
    static PyTypeObject const *pytype() { return &PyFloat_Type; }
};

// Text: std::string and std::string_view as UTF-8 (all bytes, embedded NULs included), wide
// strings as code points, C strings up to their NUL (a null pointer gives None).
template <> struct value_to_python<std::string> {
    static PyObject *convert(std::string const &x) {
        return compat::text_from_size(x.data(), static_cast<Py_ssize_t>(x.size()));
    }
    static PyTypeObject const *pytype() { return compat::text_type(); }
};
template <> struct value_to_python<std::string_view> {
    static PyObject *convert(std::string_view x) {
        return compat::text_from_size(x.data(), static_cast<Py_ssize_t>(x.size()));
    }
    static PyTypeObject const *pytype() { return compat::text_type(); }
};
template <> struct value_to_python<std::wstring> {
    static PyObject *convert(std::wstring const &x) {
        return PyUnicode_FromWideChar(x.data(), static_cast<Py_ssize_t>(x.size()));
    }
    static PyTypeObject const *pytype() { return &PyUnicode_Type; }
};
template <> struct value_to_python<char const *> {
    static PyObject *convert(char const *x) { return do_return_to_python(x); }
    static PyTypeObject const *pytype() { return compat::text_type(); }
};
template <> struct value_to_python<char *> : value_to_python<char const *> {};
// A character array up to its first NUL, and never past its end (it need not hold a NUL).
template <std::size_t N> struct value_to_python<char[N]> {
    static PyObject *convert(char const (&x)[N]) {
        std::size_t n = 0;
        while (n < N && x[n] != '\0')
            ++n;
        return compat::text_from_size(x, static_cast<Py_ssize_t>(n));
    }
    static PyTypeObject const *pytype() { return compat::text_type(); }
};

// A raw object pointer returned by value hands its reference over (None for null).
template <> struct value_to_python<PyObject *> {
    static PyObject *convert(PyObject *x) { return do_return_to_python(x); }
    static PyTypeObject const *pytype() { return nullptr; }
};
template <class T> struct value_to_python<handle<T>> {
    static PyObject *convert(handle<T> const &x) {
        return do_arg_to_python(reinterpret_cast<PyObject *>(x.get()));
    }
    static PyTypeObject const *pytype() { return nullptr; }
};
// api::object and the value classes derived from it: a new reference to the referent. The
// Python type, for signatures, is the one the class's object-manager traits admit (list for
// list, ...), null for api::object and classes without traits.
template <class U> struct value_to_python<U, std::enable_if_t<std::is_base_of_v<api::object, U>>> {
    static PyObject *convert(U const &x) { return do_arg_to_python(x.ptr()); }
    static PyTypeObject const *pytype() {
        if constexpr (object_manager_traits<U, void>::is_specialized)
            return object_manager_traits<U, void>::get_pytype();
        else
            return nullptr;
    }
};

// An attribute, item or slice proxy (a[slice(1, 3)]): its target read when the result converts.
template <class P> struct value_to_python<api::proxy<P>> {
    static PyObject *convert(api::proxy<P> const &x) {
        try {
            return do_arg_to_python(x.get().ptr());
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static PyTypeObject const *pytype() { return nullptr; }
};

// An untyped pointer: a capsule carrying it (without a name), which converts back to the same
// void* argument; null is None.
template <class P> struct value_to_python<P *, std::enable_if_t<std::is_void_v<P>>> {
    static PyObject *convert(P *x) {
        if (!x)
            return compat::new_ref(Py_None);
        return PyCapsule_New(const_cast<void *>(static_cast<void const volatile *>(x)), nullptr,
                             nullptr);
    }
    // No Python class to name in signatures: capsules have no public one on every version.
    static PyTypeObject const *pytype() { return nullptr; }
};

// A pointer to any other type: the pointee converted by value through its record; null is None.
template <class P>
struct value_to_python<P *, std::enable_if_t<!std::is_same_v<std::remove_cv_t<P>, char> &&
                                             !std::is_same_v<P, PyObject> && !std::is_void_v<P>>> {
    static PyObject *convert(P *x) {
        try {
            return registered<P>::converters.to_python(x);
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static PyTypeObject const *pytype() {
        return registered<P>::converters.to_python_target_type();
    }
};

// A shared_ptr made from a Python object converts back to that very object; any other one through
// the conversion registered for its own type, or, when there is none, as a new instance of the
// class of the object's most-derived exposed type sharing the ownership (None for null). Classes
// register no conversion of their own for std::shared_ptr<T>: the code that makes the instance
// exists only in modules that return such pointers.
template <class P> struct value_to_python<std::shared_ptr<P>> {
    static PyObject *convert(std::shared_ptr<P> const &x) {
        if (!x)
            return compat::new_ref(Py_None);
        if (auto *d = std::get_deleter<shared_ptr_deleter>(x))
            if (d->m_python_object)
                return do_arg_to_python(d->m_python_object.get());
        return value_to_python<std::shared_ptr<P>, int>::convert(x);
    }
    static PyTypeObject const *pytype() {
        return registered<P>::converters.to_python_target_type();
    }
};
// The registry path for shared_ptr (selected with the `int` tag above).
template <class P> struct value_to_python<std::shared_ptr<P>, int> {
    static PyObject *convert(std::shared_ptr<P> const &x) {
        registration const &r = registered<std::shared_ptr<P>>::converters;
        if constexpr (std::is_class_v<P> && !std::is_const_v<P> && !std::is_volatile_v<P>) {
            if (!r.m_to_python)
                return python::detail::call_translating_exceptions(&new_instance,
                                                                   std::addressof(x));
        }
        try {
            return r.to_python(std::addressof(x));
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static PyObject *new_instance(void const *source) {
        return objects::make_pointer_instance(*static_cast<std::shared_ptr<P> const *>(source));
    }
};

template <class U, class = void> struct converts_via_registry : std::false_type {};
template <class U>
struct converts_via_registry<U, std::enable_if_t<value_to_python<U>::via_registry>>
    : std::true_type {};

// A value the caller no longer needs, converted: an object of a class exposed with class_ and held
// by value gets it moved in; a type that cannot be copied goes to a new object owning it on the
// heap when its class holds objects some other way; everything else converts as a copy.
template <class U> PyObject *moved_value_to_python(U &x) {
    if constexpr (converts_via_registry<U>::value && std::is_class_v<U> &&
                  std::is_move_constructible_v<U>) {
        registration const &r = registered<U>::converters;
        if (r.m_python_class) {
            std::type_info const *held = r.m_exact_holder_type;
            try {
                if (held && (held == &typeid(objects::value_holder<U>) ||
                             *held == typeid(objects::value_holder<U>)))
                    return objects::make_moved_value_instance(x);
                if constexpr (!std::is_copy_constructible_v<U>)
                    return objects::make_pointer_instance(std::make_unique<U>(std::move(x)));
            } catch (error_already_set const &) {
                return nullptr;
            }
        }
    }
    if constexpr (std::is_copy_constructible_v<U> || !std::is_class_v<U>) {
        return value_to_python<U>::convert(x);
    } else {
        static_assert(!std::is_class_v<U> || std::is_move_constructible_v<U>,
                      "a result by value must be movable or copyable: return it by pointer or "
                      "reference with a return value policy");
        // Moved into an object of its class, or there is no class to move it into.
        return value_to_python<U>::convert(x);
    }
}

} // namespace detail

// Results by value or const reference: `operator()` returns a new reference, or null with the
// Python error set; `get_pytype()` is the Python type produced, for signatures (may be null).
template <class T, class> struct to_python_value {
    using bare = std::remove_cv_t<std::remove_reference_t<T>>;
    static_assert(!std::is_reference_v<T> || !std::is_class_v<bare> ||
                      !detail::converts_via_registry<bare>::value ||
                      std::is_copy_constructible_v<bare>,
                  "a reference to an object that cannot be copied is converted by reference: "
                  "give the binding return_internal_reference<>() or "
                  "return_value_policy<reference_existing_object>()");
    PyObject *operator()(bare const &x) const { return detail::value_to_python<bare>::convert(x); }
    // A result by value is the call's temporary: moved into the new object, never copied.
    template <class U = T, class = std::enable_if_t<!std::is_reference_v<U>>>
    PyObject *operator()(bare &&x) const {
        return detail::moved_value_to_python(x);
    }
    static PyTypeObject const *get_pytype() { return detail::value_to_python<bare>::pytype(); }
};

// The name function a signature shows for a result of type R converted by RC: the record's own
// name when R converts by value through the registry; null otherwise.
// A std::unique_ptr result hands its object over to Python: a new instance of the class of the
// object's most-derived exposed type owns it (None for a null pointer).
template <class P, class D> struct to_python_value<std::unique_ptr<P, D>, void> {
    static_assert(std::is_same_v<D, std::default_delete<P>>,
                  "a std::unique_ptr with a custom deleter cannot be handed to Python, which "
                  "deletes what it owns with delete: return a std::shared_ptr<T> made with that "
                  "deleter instead");
    PyObject *operator()(std::unique_ptr<P, D> const &x) const {
        // The result of the call, a temporary the caller no longer uses: taken over, not copied.
        auto &owner = const_cast<std::unique_ptr<P, D> &>(x);
        try {
            return objects::make_pointer_instance(std::move(owner));
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static PyTypeObject const *get_pytype() {
        return registered<std::remove_cv_t<P>>::converters.to_python_target_type();
    }
};

namespace detail {
// A std::unique_ptr reached through a reference cannot be taken over.
template <class P, class D> struct value_to_python<std::unique_ptr<P, D>> {
    static constexpr bool via_registry = false;
    template <class U = P> static PyObject *convert(std::unique_ptr<U, D> const &) {
        static_assert(!std::is_same_v<U, U>,
                      "a std::unique_ptr returned by reference cannot give Python ownership: "
                      "return it by value, or return the pointer with a return_value_policy");
        return nullptr;
    }
    static PyTypeObject const *pytype() { return nullptr; }
};
} // namespace detail

template <class RC> struct is_to_python_value : std::false_type {};
template <class T, class U> struct is_to_python_value<to_python_value<T, U>> : std::true_type {};

template <class RC, class R> constexpr python_name_function python_name_for_result() {
    using bare = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (is_to_python_value<RC>::value) {
        if constexpr (detail::converts_via_registry<bare>::value)
            return [] { return registered<bare>::converters.python_name(); };
        else if constexpr (std::is_base_of_v<api::object, bare>)
            return python_name_of_traits<object_manager_traits<bare, void>>();
        else
            return nullptr;
    } else {
        return nullptr;
    }
}

} // namespace converter
} // namespace quorl::python
