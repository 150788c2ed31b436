// The values of objects of the exact built-in Python types that the direct path of a built-in
// C++ argument type accepts: the built-in converter's values and errors, inline for the runtime
// units that convert arguments.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/errors.hpp>

#include "converter/builtin_converters.hpp"

#include <string>
#include <type_traits>

namespace quorl::python::converter::detail {

// Integers: Python's own conversion to the widest type of the same signedness, then the range
// check. By type, not by size: long long reads with PyLong_AsLongLong (its own error text) even
// where it is as wide as long, as the built-in converter does.
template <class T> T integer_value(PyObject *o) {
    if constexpr (std::is_same_v<T, long long>) {
        long long v = compat::read_long_long(o);
        if (v == -1 && PyErr_Occurred())
            throw_error_already_set();
        return v;
    } else if constexpr (std::is_same_v<T, unsigned long long>) {
        unsigned long long v = compat::read_unsigned_long_long(o);
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            throw_error_already_set();
        return v;
    } else if constexpr (std::is_signed_v<T>) {
        long v = compat::read_long(o);
        if (v == -1 && PyErr_Occurred())
            throw_error_already_set();
        return narrow<T>(v);
    } else {
        unsigned long v = compat::read_unsigned_long(o);
        if (v == static_cast<unsigned long>(-1) && PyErr_Occurred())
            throw_error_already_set();
        return narrow<T>(v);
    }
}

// Floating point from an exact float (read directly) or an exact int (its float value, which is
// what int's nb_float produces, OverflowError included).
template <class T> T floating_value(PyObject *o) {
    if (Py_IS_TYPE(o, &PyFloat_Type))
        return static_cast<T>(PyFloat_AS_DOUBLE(o));
    double v = compat::read_int_as_double(o);
    if (v == -1.0 && PyErr_Occurred())
        throw_error_already_set();
    return static_cast<T>(v);
}

// std::string from an exact str: its UTF-8 form (the same bytes and the same UnicodeEncodeError
// as the built-in converter's encoding), without an intermediate bytes object.
inline std::string string_value(PyObject *o) {
    Py_ssize_t n;
    char const *p = compat::text_as_utf8(o, &n);
    if (!p)
        throw_error_already_set();
    return std::string(p, static_cast<std::size_t>(n));
}

template <class T> T builtin_value_of(PyObject *o) {
    if constexpr (std::is_floating_point_v<T>)
        return floating_value<T>(o);
    else if constexpr (std::is_same_v<T, std::string>)
        return string_value(o);
    else if constexpr (std::is_same_v<T, std::wstring>)
        return wstring_of_text(o); // bytes are decoded by the registry's converter
    else
        return integer_value<T>(o);
}

} // namespace quorl::python::converter::detail
