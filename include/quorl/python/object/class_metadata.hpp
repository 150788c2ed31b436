// What class_<T, extras...> derives from its template arguments: bases, held type and holder,
// and the registrations every exposed class makes: casts, dynamic identity, the conversion of T
// to Python, and the construction of holders inside instances.
#pragma once

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/init.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/object/class_types.hpp>
#include <quorl/python/object/inheritance.hpp>
#include <quorl/python/object/instance.hpp>
#include <quorl/python/object/make_instance.hpp>
#include <quorl/python/object/pointer_holder.hpp>
#include <quorl/python/object/value_holder.hpp>
#include <quorl/python/type_id.hpp>

#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quorl::python::detail {

// The holder for a held type: T itself is held by value; std::unique_ptr<T> and
// std::shared_ptr<T> own the object; a plain T* refers to an object that C++ owns.
template <class Held, class T, class = void> struct holder_for {
    static_assert(sizeof(Held) == 0,
                  "class_<T, Held>: the held type must be T, a class derived from T (such as a "
                  "wrapper<T> class), std::unique_ptr<T>, std::shared_ptr<T> or T*");
};
// A class derived from T held by value (typically the wrapper<T> class that dispatches virtual
// functions to Python overrides): objects are built as Held, and found as T through an upcast.
template <class Held, class T>
struct holder_for<Held, T,
                  std::enable_if_t<std::is_class_v<Held> && std::is_base_of_v<T, Held> &&
                                   !std::is_same_v<Held, T>>> {
    using type = objects::value_holder<Held>;
    static constexpr bool owns = true;
    static constexpr bool derived_value = true;
};
template <class T> struct holder_for<T, T> {
    // An abstract class has no values to hold: its objects come from C++ (as pointers or as
    // objects of exposed derived classes), and it cannot be constructed from Python.
    using type = std::conditional_t<std::is_abstract_v<T>, objects::pointer_holder<T *, T>,
                                    objects::value_holder<T>>;
    static constexpr bool owns = !std::is_abstract_v<T>;
    static constexpr bool derived_value = false;
};
template <class T> struct holder_for<std::unique_ptr<T>, T> {
    using type = objects::pointer_holder<std::unique_ptr<T>, T>;
    static constexpr bool owns = true;
    static constexpr bool derived_value = false;
    template <class... A> static std::unique_ptr<T> make(A &&...a) {
        return std::unique_ptr<T>(new T(detail::construct_value<T>(std::forward<A>(a)...)));
    }
};
template <class T> struct holder_for<std::shared_ptr<T>, T> {
    using type = objects::pointer_holder<std::shared_ptr<T>, T>;
    static constexpr bool owns = true;
    static constexpr bool derived_value = false;
    template <class... A> static std::shared_ptr<T> make(A &&...a) {
        if constexpr (std::is_constructible_v<T, A &&...>)
            return std::make_shared<T>(std::forward<A>(a)...);
        else
            return std::shared_ptr<T>(new T(detail::construct_value<T>(std::forward<A>(a)...)));
    }
};
template <class T> struct holder_for<T *, T> {
    using type = objects::pointer_holder<T *, T>;
    static constexpr bool owns = false;
    static constexpr bool derived_value = false;
};

// Whether T can be copied: standard containers declare a copy constructor whatever their
// items are (std::vector<std::unique_ptr<int>> says it is copyable and fails to compile when
// copied), so a type with a value_type (and a mapped_type) is copyable when those are too.
template <class T, class = void> struct is_really_copyable : std::is_copy_constructible<T> {};
template <class T>
struct is_really_copyable<T, std::void_t<typename T::value_type, typename T::iterator>>
    : std::bool_constant<std::is_copy_constructible_v<T> &&
                         (std::is_same_v<typename T::value_type, T> ||
                          is_really_copyable<std::remove_cv_t<typename T::value_type>>::value)> {};
template <class A, class B>
struct is_really_copyable<std::pair<A, B>, void>
    : std::bool_constant<is_really_copyable<A>::value && is_really_copyable<B>::value> {};

template <class T, class Default, class... List> struct first_bases { using type = Default; };
template <class T, class Default, class Head, class... Tail>
struct first_bases<T, Default, Head, Tail...>
    : std::conditional_t<is_bases<Head>::value, first_bases<T, Head>,
                         first_bases<T, Default, Tail...>> {};

template <class X>
inline constexpr bool is_held_type_candidate_v =
    !is_bases<X>::value && !std::is_same_v<X, noncopyable>;

template <class Default, class... List> struct first_held { using type = Default; };
template <class Default, class Head, class... Tail>
struct first_held<Default, Head, Tail...>
    : std::conditional_t<is_held_type_candidate_v<Head>, first_held<Head>,
                         first_held<Default, Tail...>> {};

// The Python class of T as C++ last registered it; null when T is not exposed.
template <class T> inline PyTypeObject *class_object_of() noexcept {
    return converter::registered<T>::converters.m_python_class;
}

// self must be an object of T's class (or a subclass), else TypeError.
template <class T> inline void check_self(PyObject *self) {
    PyTypeObject *cls = class_object_of<T>();
    if (!cls || !PyObject_TypeCheck(self, cls)) {
        PyErr_Format(PyExc_TypeError, "__init__ of %s needs an instance of it as self; got %s",
                     cls ? compat::type_name(cls) : type_id<T>().name(),
                     compat::type_name(Py_TYPE(self)));
        throw_error_already_set();
    }
}

// The body of every __init__: builds the holder (and the T in it) in the instance.
template <class T, class Holder, class Held, class... A>
void construct_in_instance(objects::init_self self, A... args) {
    check_self<T>(self.self);
    if constexpr (std::is_same_v<Held, T> || holder_for<Held, T>::derived_value)
        objects::install_holder<Holder>(self.self, std::forward<A>(args)...);
    else
        objects::install_holder<Holder>(self.self,
                                        holder_for<Held, T>::make(std::forward<A>(args)...));
}

// The body of a factory's __init__: installs what the factory returned in the instance.
template <class T, class Held, class R> void install_factory_result(PyObject *self, R &&result) {
    using r = std::remove_cv_t<std::remove_reference_t<R>>;
    static_assert(!holder_for<Held, T>::derived_value,
                  "init(factory) builds a T, but this class holds objects of a class derived "
                  "from T (a wrapper<T> class, for Python overrides): construct it with "
                  "init<...>() instead");
    if constexpr (std::is_same_v<r, T>) {
        if constexpr (std::is_same_v<Held, T>)
            objects::install_holder<objects::value_holder<T>>(self, std::move(result));
        else
            objects::install_holder<typename holder_for<Held, T>::type>(
                self, holder_for<Held, T>::make(std::move(result)));
    } else if constexpr (std::is_same_v<r, T *> || std::is_same_v<r, std::unique_ptr<T>>) {
        std::unique_ptr<T> owner(std::move(result));
        if (!owner) {
            PyErr_SetString(PyExc_TypeError, "the factory of __init__ returned a null pointer");
            throw_error_already_set();
        }
        if constexpr (std::is_same_v<Held, std::shared_ptr<T>>)
            objects::install_holder<objects::pointer_holder<std::shared_ptr<T>, T>>(
                self, std::shared_ptr<T>(std::move(owner)));
        else
            objects::install_holder<objects::pointer_holder<std::unique_ptr<T>, T>>(
                self, std::move(owner));
    } else if constexpr (std::is_same_v<r, std::shared_ptr<T>>) {
        static_assert(!std::is_same_v<Held, std::unique_ptr<T>>,
                      "init(factory): a std::shared_ptr result cannot become the sole owner "
                      "(std::unique_ptr) this class holds its objects by; return a "
                      "std::unique_ptr<T> or hold the class by std::shared_ptr<T>");
        if (!result) {
            PyErr_SetString(PyExc_TypeError, "the factory of __init__ returned a null pointer");
            throw_error_already_set();
        }
        objects::install_holder<objects::pointer_holder<std::shared_ptr<T>, T>>(
            self, std::shared_ptr<T>(std::move(result)));
    } else {
        static_assert(sizeof(r) == 0, "init(factory): the factory must return T, T*, "
                                      "std::unique_ptr<T> or std::shared_ptr<T> of the class");
    }
}

template <class... T> struct type_list;
template <class T, class Held, class F, class Signature> struct factory_constructor;
template <class T, class Held, class F, class R, class... A>
struct factory_constructor<T, Held, F, type_list<R, A...>> {
    F function;
    void operator()(api::object const &self, A... args) const {
        check_self<T>(self.ptr());
        install_factory_result<T, Held>(self.ptr(), function(std::forward<A>(args)...));
    }
};

template <class T> PyTypeObject const *class_pytype() {
    return class_object_of<T>();
}

// T by value: a copy in a new object of T's class, held the way the class holds its objects.
template <class T, class Held> PyObject *class_value_to_python_unguarded(void const *source) {
    T const &value = *static_cast<T const *>(source);
    if constexpr (std::is_same_v<Held, T> || std::is_pointer_v<Held> ||
                  holder_for<Held, T>::derived_value)
        return objects::make_value_instance(value);
    else
        return objects::make_pointer_instance(holder_for<Held, T>::make(value));
}
// A new reference, or null with the Python error set.
template <class T, class Held> PyObject *class_value_to_python(void const *source) {
    return call_translating_exceptions(&class_value_to_python_unguarded<T, Held>, source);
}

template <class Holder, class = void> inline constexpr bool holds_value_v = false;
template <class Holder>
inline constexpr bool
    holds_value_v<Holder, std::void_t<decltype(std::declval<Holder &>().held())>> = true;

// The T inside a holder known to be a Holder that holds its value (T or a class derived from it).
template <class T, class Holder> void *held_value(instance_holder *h) noexcept {
    T &value = static_cast<Holder *>(h)->held();
    return std::addressof(value);
}

template <class T, class... Extras> struct class_metadata {
    using bases_type = typename first_bases<T, bases<>, Extras...>::type;
    using held_type = typename first_held<T, Extras...>::type;
    using holder_traits = holder_for<held_type, T>;
    using holder = typename holder_traits::type;
    static constexpr bool copyable =
        !(std::is_same_v<Extras, noncopyable> || ...) && is_really_copyable<T>::value;
    static constexpr bool constructible_from_python = holder_traits::owns;

    template <class B> struct base_count;
    template <class... B> struct base_count<bases<B...>> {
        static constexpr std::size_t value = sizeof...(B);
        static type_info const *types() {
            static type_info const all[] = {type_id<T>(), type_id<B>()...};
            return all;
        }
        static void register_casts() { (objects::register_base_casts<T, B>(), ...); }
    };
    static constexpr std::size_t type_count = 1 + base_count<bases_type>::value;
    static type_info const *types() { return base_count<bases_type>::types(); }

    static void register_class() {
        objects::register_dynamic_id<T>();
        base_count<bases_type>::register_casts();
        if constexpr (copyable)
            converter::registry::insert(&class_value_to_python<T, held_type>, type_id<T>(),
                                        &class_pytype<T>);
        // std::shared_ptr<T> converts where a signature names it: from Python through the
        // record registered<std::shared_ptr<T>> makes, to Python in to_python_value.hpp.
        if constexpr (holder_traits::derived_value) {
            objects::register_base_casts<held_type, T>();
            // Overrides receive the caller's objects as the instances that hold them.
            objects::enable_identity_tracking();
        }
        if constexpr (!std::is_same_v<held_type, T>) {
            // A shared_ptr record is made as such (for the instance search) before anything
            // else makes it.
            if constexpr (std::is_same_v<held_type, std::shared_ptr<T>>)
                (void)converter::registry::lookup_shared_ptr(type_id<held_type>());
            objects::copy_class_object(type_id<T>(), type_id<held_type>());
        }
        if constexpr (holds_value_v<holder>) {
            auto &record =
                const_cast<converter::registration &>(converter::registered<T>::converters);
            record.m_exact_holder_type = &typeid(holder);
            record.m_exact_held = &held_value<T, holder>;
            record.m_exact_held_offset = 0; // another holder type's offset would be wrong
        }
    }
};

} // namespace quorl::python::detail
