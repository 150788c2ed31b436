// The exported to-Python helpers for characters, C strings and raw object pointers.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python::converter {

// A one-character str; a new reference, or null with the Python error set.
QUORL_PYTHON_DECL PyObject *do_return_to_python(char c);
// A str decoded from UTF-8, or None for a null `s`; a new reference, or null with the error set.
QUORL_PYTHON_DECL PyObject *do_return_to_python(char const *s);
// `x` itself with its count unchanged (the caller hands over its reference); None for null.
QUORL_PYTHON_DECL PyObject *do_return_to_python(PyObject *x);
// `x` with a new reference (the caller keeps its own); None for null.
QUORL_PYTHON_DECL PyObject *do_arg_to_python(PyObject *x);

} // namespace quorl::python::converter
