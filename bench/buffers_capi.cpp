// The array benchmark written by hand against the C API: PyObject_GetBuffer in; out, a small
// exporter type owning the vector, handed to numpy.asarray (a memoryview without NumPy).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "buffers_bench.hpp"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Borrows the caller's memory through the buffer protocol and sums it in place, without a copy.
// Once the buffer is acquired, each path must release it, since the exporter may stay locked until
// then.
PyObject *total(PyObject *, PyObject *arg) {
    Py_buffer view;
    // Asking for C-contiguous memory lets the sum walk a plain pointer with no strides.
    // PyBUF_WRITABLE is not requested, so read-only buffers are accepted too.
    if (PyObject_GetBuffer(arg, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0)
        return nullptr;
    // The format is compared as exact text, so an explicit byte-order prefix such as "<d" is
    // refused even where the layout is the same.
    if (view.ndim != 1 || view.itemsize != sizeof(double) || std::strcmp(view.format, "d") != 0) {
        PyBuffer_Release(&view);
        PyErr_SetString(PyExc_TypeError, "expected a one-dimensional float64 buffer");
        return nullptr;
    }
    double s = buffers_bench::sum(static_cast<double const *>(view.buf),
                                  static_cast<std::size_t>(view.shape[0]));
    PyBuffer_Release(&view);
    return PyFloat_FromDouble(s);
}

// Owns the vector by pointer. shape and stride live in the object because the Py_buffer structures
// handed out point at them, so they must stay valid as long as a view does.
struct owner_object {
    PyObject_HEAD std::vector<double> *values;
    Py_ssize_t shape, stride;
};

void owner_dealloc(PyObject *self) {
    delete reinterpret_cast<owner_object *>(self)->values;
    Py_TYPE(self)->tp_free(self);
}

int owner_getbuffer(PyObject *self, Py_buffer *view, int) {
    auto *o = reinterpret_cast<owner_object *>(self);
    // The view holds a strong reference to the owner, dropped by PyBuffer_Release. This keeps the
    // vector alive while an array or memoryview still uses its data.
    view->obj = Py_NewRef(self);
    view->buf = o->values->data();
    // len is in bytes, whereas shape counts elements: 3 doubles give a shape of 3 and a len of 24.
    view->len = o->shape * static_cast<Py_ssize_t>(sizeof(double));
    view->itemsize = sizeof(double);
    view->readonly = 0;
    view->format = const_cast<char *>("d");
    view->ndim = 1;
    view->shape = &o->shape;
    view->strides = &o->stride;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

// No release function is needed, as a view has nothing to give back beyond its reference.
PyBufferProcs owner_buffer = {owner_getbuffer, nullptr};

PyTypeObject owner_type = [] {
    PyTypeObject t{};
    Py_SET_REFCNT(reinterpret_cast<PyObject *>(&t), 1);
    t.tp_name = "buffers_capi.owner";
    t.tp_basicsize = sizeof(owner_object);
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_dealloc = owner_dealloc;
    t.tp_as_buffer = &owner_buffer;
    return t;
}();

PyObject *asarray = nullptr; // numpy.asarray, or null for memoryviews

PyObject *ramp(PyObject *, PyObject *arg) {
    Py_ssize_t n = PyLong_AsSsize_t(arg);
    if (n < 0 && PyErr_Occurred())
        return nullptr;
    owner_object *o = PyObject_New(owner_object, &owner_type);
    if (!o)
        return nullptr;
    o->values = new (std::nothrow) std::vector<double>(buffers_bench::ramp(std::size_t(n)));
    o->shape = n;
    o->stride = sizeof(double);
    PyObject *result = asarray ? PyObject_CallOneArg(asarray, reinterpret_cast<PyObject *>(o))
                               : PyMemoryView_FromObject(reinterpret_cast<PyObject *>(o));
    // The array or memoryview now keeps the owner alive through its view, so the local reference
    // can go. If the conversion failed, this frees the owner and the vector.
    Py_DECREF(o);
    return result;
}

PyMethodDef methods[] = {{"total", total, METH_O, nullptr},
                         {"ramp", ramp, METH_O, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

PyModuleDef module = {PyModuleDef_HEAD_INIT, "buffers_capi", nullptr, -1, methods};

} // namespace

PyMODINIT_FUNC PyInit_buffers_capi() {
    Py_SET_TYPE(&owner_type, &PyType_Type);
    if (PyType_Ready(&owner_type) < 0)
        return nullptr;
    // NumPy is optional. If the import or the lookup fails, asarray stays null, ramp returns
    // memoryviews, and the pending error is cleared below so that the module still loads.
    if (PyObject *numpy = PyImport_ImportModule("numpy")) {
        asarray = PyObject_GetAttrString(numpy, "asarray");
        Py_DECREF(numpy);
    }
    PyErr_Clear();
    return PyModule_Create(&module);
}
