// Life support: keep one Python object (the patient) alive for as long as another (the nurse)
// lives.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python::objects {

// Ties the patient's lifetime to the nurse's by hanging a weak reference with a callback on the
// nurse; neither object is changed. The link lasts until the nurse dies and cannot be undone.
//
// Result: non-null on success, null with the Python error set on failure (for example the
// TypeError of a nurse that does not support weak references; the patient's reference count is
// unchanged then). When the nurse is None or is the patient itself there is nothing to do and the
// nurse is returned as it is. Otherwise the result is the weak reference, and the reference the
// caller receives is the one that keeps the link alive: test it against null, never release it.
QUORL_PYTHON_DECL PyObject *make_nurse_and_patient(PyObject *nurse, PyObject *patient);

} // namespace quorl::python::objects
