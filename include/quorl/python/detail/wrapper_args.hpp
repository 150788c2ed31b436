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

// True for the C++ integer types that give list(n) and tuple(n) their number of slots (bool and
// the character types convert to Python values as usual).
template <class T>
inline constexpr bool is_slot_count_v =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

// The tag of the constructors that make n slots, each holding None.
struct slots_t {};
// n as a Py_ssize_t: an unsigned count beyond PY_SSIZE_T_MAX becomes PY_SSIZE_T_MAX, which no
// allocation satisfies (MemoryError, as in Python).
template <class N> constexpr Py_ssize_t slot_count(N n) noexcept {
    if constexpr (std::is_unsigned_v<N>)
        return n > static_cast<std::make_unsigned_t<Py_ssize_t>>(PY_SSIZE_T_MAX)
                   ? PY_SSIZE_T_MAX
                   : static_cast<Py_ssize_t>(n);
    else
        return static_cast<Py_ssize_t>(n);
}

} // namespace quorl::python::detail
