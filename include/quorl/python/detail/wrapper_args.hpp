// How the wrapper classes pass C++ arguments on to their non-template bases.
#pragma once

#include <quorl/python/object.hpp>

#include <type_traits>

namespace quorl::python::detail {

// An argument as an api::object: objects (and the wrappers) by reference, without a count change;
// proxies read once; other C++ values converted to a new Python object.
template <class T> inline decltype(auto) object_arg(T const &x) {
    if constexpr (is_object_v<T>)
        return static_cast<api::object const &>(x);
    else
        return api::object(as_object(x));
}

// True for the types the converting constructors of a wrapper W accept: anything but W itself,
// pointers (the adoption tags, PyObject*; character arrays are accepted) and the unpacking
// proxies.
template <class W, class T>
inline constexpr bool converts_to_wrapper_v =
    !std::is_base_of_v<W, std::decay_t<T>> && !std::is_pointer_v<T> &&
    !std::is_same_v<std::decay_t<T>, args_proxy> && !std::is_same_v<std::decay_t<T>, kwds_proxy>;

} // namespace quorl::python::detail
