// The one place where api::object turns an arbitrary C++ value into a new Python reference.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python::converter {

template <class T, class = void> struct to_python_value;

// Returns a new reference to a Python object for `value`, or null with the Python error set.
// Built-in values convert directly; every other type through the registry (to_python_value.hpp).
// A raw PyObject* is passed on with a new reference: the caller keeps its own.
template <class T> inline PyObject *to_python_new_reference(T const &value);

} // namespace quorl::python::converter

#include <quorl/python/converter/to_python_value.hpp>

namespace quorl::python::converter {

template <class T> inline PyObject *to_python_new_reference(T const &value) {
    if constexpr (std::is_same_v<T, PyObject *>)
        return do_arg_to_python(value);
    else
        return to_python_value<T>()(value);
}

} // namespace quorl::python::converter
