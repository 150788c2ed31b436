// The three type objects of the class machinery: the class metatype, the instance type and the
// static-property descriptor type.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/handle.hpp>

namespace quorl::python::objects {

// "Quorl.Python.class", the metatype of every wrapped class. A new reference, readied on first
// use; an empty handle with the Python error pending when readying failed (retried next call).
QUORL_PYTHON_DECL handle<PyTypeObject> class_metatype();

// "Quorl.Python.instance", the base of every wrapped class. A new reference, readied on first use
// (after the metatype); an empty handle with the Python error pending when readying failed.
QUORL_PYTHON_DECL handle<PyTypeObject> class_type();

// "Quorl.Python.StaticProperty", the descriptor behind class-level properties: called like
// property(fget, fset, fdel, doc). A borrowed pointer, readied on first use; null with the Python
// error pending when readying failed.
QUORL_PYTHON_DECL PyObject *static_data();

} // namespace quorl::python::objects
