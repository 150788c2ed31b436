// api::object's exported members, len, unpacked calls and the handle instantiation.
#include "python_compat.hpp"

#include <quorl/python/object.hpp>
#include <quorl/python/self.hpp>

namespace quorl::python {

namespace api {

object::object(handle<> const &h) : m_ptr(expect_non_null(h.get())) {
    Py_INCREF(m_ptr);
}

object call_unpacked(object const &callable, object const &args, object const *kwds) {
    // PyObject_Call trusts its arguments to be a tuple and a dictionary (anything else crashes):
    // like f(*args, **kwds) in Python, any iterable gives the positional arguments, and the
    // keywords must be a dictionary.
    object positional =
        PyTuple_Check(args.ptr())
            ? args
            : object(reinterpret_cast<detail::new_reference_t *>(PySequence_Tuple(args.ptr())));
    if (kwds && !PyDict_Check(kwds->ptr())) {
        PyErr_Format(PyExc_TypeError, "argument after ** must be a dict, not %.200s",
                     Py_TYPE(kwds->ptr())->tp_name);
        throw_error_already_set();
    }
    return object(reinterpret_cast<detail::new_reference_t *>(
        PyObject_Call(callable.ptr(), positional.ptr(), kwds ? kwds->ptr() : nullptr)));
}

} // namespace api

Py_ssize_t len(api::object const &obj) {
    Py_ssize_t n = PyObject_Size(obj.ptr());
    if (PyErr_Occurred())
        throw_error_already_set();
    return n;
}

namespace self_ns {
self_t self;
}

} // namespace quorl::python
