// bytes, bytearray and memoryview: construction and access through the C API.
#include "python_compat.hpp"

#include <quorl/python/bytes.hpp>

#include "builtin_wrappers.hpp"

#include <algorithm>

namespace quorl::python::detail {

namespace {
// Python's own constructor, called with one argument: bytes(x), bytearray(x), memoryview(x).
new_reference_t *call_type(PyTypeObject &type, api::object const &source) {
    return new_reference(
        PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&type), source.ptr(), nullptr));
}

// The referent must be of the wrapper's type (adoption does not check it).
void expect_type(api::object const &self, PyTypeObject &type) {
    if (!PyObject_TypeCheck(self.ptr(), &type)) {
        PyErr_Format(PyExc_TypeError, "expected %.200s, not %.200s", type.tp_name,
                     Py_TYPE(self.ptr())->tp_name);
        throw_error_already_set();
    }
}
} // namespace

bytes_base::bytes_base(char const *data, Py_ssize_t size)
    : api::object(new_reference(PyBytes_FromStringAndSize(data, size))) {}
bytes_base::bytes_base(api::object const &source) : api::object(call_type(PyBytes_Type, source)) {}

char const *bytes_base::data() const {
    expect_type(*this, PyBytes_Type);
    return PyBytes_AsString(ptr());
}
Py_ssize_t bytes_base::size() const {
    expect_type(*this, PyBytes_Type);
    return PyBytes_Size(ptr());
}

bytearray_base::bytearray_base(char const *data, Py_ssize_t size)
    : api::object(new_reference(PyByteArray_FromStringAndSize(data, size))) {}
bytearray_base::bytearray_base(api::object const &source)
    : api::object(call_type(PyByteArray_Type, source)) {}

char *bytearray_base::data() const {
    expect_type(*this, PyByteArray_Type);
    return PyByteArray_AsString(ptr());
}
Py_ssize_t bytearray_base::size() const {
    expect_type(*this, PyByteArray_Type);
    return PyByteArray_Size(ptr());
}
void bytearray_base::resize(Py_ssize_t n) {
    expect_type(*this, PyByteArray_Type);
    Py_ssize_t old = PyByteArray_Size(ptr());
    detail::check(PyByteArray_Resize(ptr(), n));
    if (n > old)
        std::fill(PyByteArray_AsString(ptr()) + old, PyByteArray_AsString(ptr()) + n, '\0');
}

memoryview_base::memoryview_base(api::object const &exporter)
    : api::object(new_reference(PyMemoryView_FromObject(exporter.ptr()))) {}

new_reference_t *memoryview_base::view_memory(void *data, Py_ssize_t size, memory_access access) {
    if (size < 0) {
        PyErr_Format(PyExc_ValueError, "memoryview size must not be negative, not %zd", size);
        throw_error_already_set();
    }
    // No exporting object: the view refers to the memory alone, which the caller keeps alive.
    Py_buffer view;
    detail::check(PyBuffer_FillInfo(&view, nullptr, data, size, access == memory_access::read_only,
                                    PyBUF_FULL_RO));
    return new_reference(PyMemoryView_FromBuffer(&view));
}

namespace {
// The view's buffer, asked for through the buffer protocol so that a released view raises
// ValueError rather than showing what it used to.
struct buffer_facts {
    Py_ssize_t length;
    bool readonly;
};
buffer_facts facts_of(api::object const &view) {
    expect_type(view, PyMemoryView_Type);
    Py_buffer buffer;
    detail::check(PyObject_GetBuffer(view.ptr(), &buffer, PyBUF_FULL_RO));
    buffer_facts facts{buffer.len, buffer.readonly != 0};
    PyBuffer_Release(&buffer);
    return facts;
}
} // namespace

Py_ssize_t memoryview_base::nbytes() const {
    return facts_of(*this).length;
}
bool memoryview_base::readonly() const {
    return facts_of(*this).readonly;
}

} // namespace quorl::python::detail
