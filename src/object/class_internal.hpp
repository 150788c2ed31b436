// Runtime-internal pieces of the class machinery shared between its units.
#pragma once

#include <Python.h>

namespace quorl::python::objects {

// Gives a class made by the library the direct call path: calling it creates the instance and
// runs the library's "__init__" without the generic type call in between, as long as the class
// keeps that "__init__" and its creation; Python subclasses are called as any class is.
void enable_direct_construction(PyTypeObject *cls) noexcept;

} // namespace quorl::python::objects
