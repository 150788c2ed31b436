// The starting point of the runtime's static type objects.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python::objects {

// A zero-filled type object named `name`, holding one reference: its own, as a static object that
// is never freed. The caller fills in the slots; ob_type, tp_base and PyType_Ready come at first
// use.
inline PyTypeObject static_type(char const *name) noexcept {
    PyTypeObject t{};
    Py_SET_REFCNT(reinterpret_cast<PyObject *>(&t), 1);
    t.tp_name = name;
    return t;
}

} // namespace quorl::python::objects
