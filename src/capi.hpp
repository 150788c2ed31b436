// The runtime's one way of receiving results of the Python C API: new references taken over,
// status results checked, and static type objects readied.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/object_core.hpp>

#include "interpreter_lifetime.hpp"

namespace quorl::python::detail {

// A raw result of the C API as an adoption tag: a new reference, null when the call failed.
inline new_reference_t *new_reference(PyObject *p) noexcept {
    return reinterpret_cast<new_reference_t *>(p);
}
inline borrowed_reference_t *borrowed_reference(PyObject *p) noexcept {
    return reinterpret_cast<borrowed_reference_t *>(p);
}

// Takes over the new reference `p` as an api::object; null throws error_already_set.
inline api::object take(PyObject *p) {
    return api::object(new_reference(p));
}

// Throws error_already_set for the -1 of a failed C API call.
inline void check(int status) {
    if (status == -1)
        throw_error_already_set();
}

// A zero-filled type object named `name`, holding one reference: its own, as a static object that
// is never freed. The caller fills in the slots; ready_static_type does the rest at first use.
inline PyTypeObject static_type(char const *name) noexcept {
    PyTypeObject t{};
    Py_SET_REFCNT(reinterpret_cast<PyObject *>(&t), 1);
    t.tp_name = name;
    return t;
}

// Readies the static type `t` on first use in each interpreter lifetime: its metatype (of which
// the type keeps a reference) and base are set, then PyType_Ready runs. False with the Python
// error pending when readying failed; the next call tries again.
inline bool ready_static_type(PyTypeObject &t, PyTypeObject *metatype, PyTypeObject *base) {
    if (t.tp_flags & Py_TPFLAGS_READY)
        return true;
    return ready_static_type_in_lifetime(t, metatype, base);
}

} // namespace quorl::python::detail
