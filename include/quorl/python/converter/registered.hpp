// registered<T>::converters: the registry record of T, looked up once per type and module.
#pragma once

#include <quorl/python/converter/registry.hpp>

#include <memory>
#include <type_traits>

namespace quorl::python::converter {

// Registers the from-Python conversion to std::shared_ptr<T> (shared_ptr_from_python.hpp).
template <class T> struct shared_ptr_from_python;

// Conversions a header registers for T the first time T's record is looked up: nothing, unless a
// header such as quorl/python/stl.hpp specialises it with `static void ensure_registered()`.
// Every translation unit that converts a T must see the same specialisation.
template <class T, class = void> struct automatic_conversions {
    using not_specialised = void; // the specialisations say nothing: they convert T by value
    static void ensure_registered() {}
};

namespace detail {

template <class T> struct registered_base { static registration const &converters; };

template <class T> inline registration const &registry_lookup(T * = nullptr) {
    registration const &r = registry::lookup(type_id<T>());
    automatic_conversions<T>::ensure_registered();
    return r;
}
// A shared-ownership pointer gets a record marked as such, and its conversion from any object
// that holds a T, keeping the Python owner alive.
template <class T> inline registration const &registry_lookup(std::shared_ptr<T> * = nullptr) {
    // The record first: registering the converter would otherwise create it unmarked.
    registration const &r = registry::lookup_shared_ptr(type_id<std::shared_ptr<T>>());
    shared_ptr_from_python<T>::ensure_registered();
    return r;
}

template <class T>
registration const &registered_base<T>::converters = registry_lookup(static_cast<T *>(nullptr));

} // namespace detail

// The record of T; references and const/volatile do not matter.
template <class T>
struct registered : detail::registered_base<std::remove_cv_t<std::remove_reference_t<T>>> {};

// The record of what a pointer (or reference to a pointer) points to.
template <class T>
struct registered_pointee
    : registered<std::remove_pointer_t<std::remove_cv_t<std::remove_reference_t<T>>>> {};

} // namespace quorl::python::converter
