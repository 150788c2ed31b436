// slice: construction and the three parts.
#include "python_compat.hpp"

#include <quorl/python/slice.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

slice_base::slice_base(PyObject *start, PyObject *stop, PyObject *step)
    : api::object(new_reference(PySlice_New(start, stop, step))) {}

namespace {
// The referent need not be a slice (adoption does not check): anything else has no parts.
PySliceObject *as_slice(api::object const &self) {
    if (!PySlice_Check(self.ptr())) {
        PyErr_Format(PyExc_TypeError, "expected a slice object, got %.200s",
                     Py_TYPE(self.ptr())->tp_name);
        throw_error_already_set();
    }
    return reinterpret_cast<PySliceObject *>(self.ptr());
}
} // namespace

api::object slice_base::start() const {
    return api::object(borrowed_reference(as_slice(*this)->start));
}
api::object slice_base::stop() const {
    return api::object(borrowed_reference(as_slice(*this)->stop));
}
api::object slice_base::step() const {
    return api::object(borrowed_reference(as_slice(*this)->step));
}

} // namespace quorl::python::detail
