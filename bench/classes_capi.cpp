// The Point/Derived benchmark classes written by hand against the C API: the floor the bound
// versions are measured against. Methods use METH_FASTCALL / METH_NOARGS, attributes tp_getset.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cmath>

namespace {

// The instance layout shared by Point and Derived, which lets every function below cast either one
// to point_object.
struct point_object {
    PyObject_HEAD double x, y;
};

PyTypeObject point_type{PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject derived_type{PyVarObject_HEAD_INIT(nullptr, 0)};

// tp_alloc zero-fills the object, so x and y are 0.0 until point_init runs. It allocates for the
// type passed in, so a subclass gets its own size and type.
PyObject *point_new(PyTypeObject *type, PyObject *, PyObject *) {
    return type->tp_alloc(type, 0);
}

// Both values are converted before either is stored, so a failed call, even a repeated __init__ on
// a live object, leaves the old coordinates in place.
int point_init(PyObject *self, PyObject *args, PyObject *kwargs) {
    if ((kwargs && PyDict_GET_SIZE(kwargs)) || PyTuple_GET_SIZE(args) != 2) {
        PyErr_SetString(PyExc_TypeError, "Point(x, y)");
        return -1;
    }
    double x = PyFloat_AsDouble(PyTuple_GET_ITEM(args, 0));
    // -1.0 is both a legal value and the error signal, so only PyErr_Occurred tells them apart:
    // Point(-1.0, 2) is accepted.
    if (x == -1.0 && PyErr_Occurred())
        return -1;
    double y = PyFloat_AsDouble(PyTuple_GET_ITEM(args, 1));
    if (y == -1.0 && PyErr_Occurred())
        return -1;
    auto *p = reinterpret_cast<point_object *>(self);
    p->x = x;
    p->y = y;
    return 0;
}

// Point(3, 4) gives 5.0. METH_NOARGS makes the interpreter refuse arguments, so the second
// parameter needs no check.
PyObject *point_norm(PyObject *self, PyObject *) {
    auto *p = reinterpret_cast<point_object *>(self);
    return PyFloat_FromDouble(std::hypot(p->x, p->y));
}

PyObject *get_x(PyObject *self, void *) {
    return PyFloat_FromDouble(reinterpret_cast<point_object *>(self)->x);
}
int set_x(PyObject *self, PyObject *v, void *) {
    // A null value means del p.x. It must be caught before the conversion, since there is no
    // object to convert, and a C double cannot be absent.
    if (!v) {
        PyErr_SetString(PyExc_AttributeError, "cannot delete x");
        return -1;
    }
    double d = PyFloat_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred())
        return -1;
    reinterpret_cast<point_object *>(self)->x = d;
    return 0;
}
PyObject *get_y(PyObject *self, void *) {
    return PyFloat_FromDouble(reinterpret_cast<point_object *>(self)->y);
}
int set_y(PyObject *self, PyObject *v, void *) {
    if (!v) {
        PyErr_SetString(PyExc_AttributeError, "cannot delete y");
        return -1;
    }
    double d = PyFloat_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred())
        return -1;
    reinterpret_cast<point_object *>(self)->y = d;
    return 0;
}

PyMethodDef point_methods[] = {{"norm", point_norm, METH_NOARGS, nullptr},
                               {nullptr, nullptr, 0, nullptr}};
// The getters and setters come in pairs, and the null entry ends the table.
PyGetSetDef point_getset[] = {{"x", get_x, set_x, nullptr, nullptr},
                              {"y", get_y, set_y, nullptr, nullptr},
                              {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyObject *dist(PyObject *, PyObject *const *args, Py_ssize_t n) {
    // PyObject_TypeCheck accepts subclasses, so a Derived passes. The cast below relies on this
    // check, because the layout is known only for Point and its subclasses.
    if (n != 1 || !PyObject_TypeCheck(args[0], &point_type)) {
        PyErr_SetString(PyExc_TypeError, "dist(Point)");
        return nullptr;
    }
    auto *p = reinterpret_cast<point_object *>(args[0]);
    return PyFloat_FromDouble(std::hypot(p->x, p->y));
}

PyObject *origin(PyObject *, PyObject *const *, Py_ssize_t n) {
    if (n != 0) {
        PyErr_SetString(PyExc_TypeError, "origin()");
        return nullptr;
    }
    // Allocates directly and skips point_new and point_init, so no argument tuple is built or
    // parsed.
    PyObject *o = point_type.tp_alloc(&point_type, 0);
    if (o)
        reinterpret_cast<point_object *>(o)->x = reinterpret_cast<point_object *>(o)->y = 0.0;
    return o;
}

PyMethodDef module_methods[] = {
    {"dist", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dist)), METH_FASTCALL,
     nullptr},
    {"origin", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(origin)), METH_FASTCALL,
     nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "classes_capi",
                          nullptr,
                          -1,
                          module_methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace

// The slots are assigned by name before PyType_Ready, which reads them to build each type's dict
// and to inherit what is missing. Both types are ready before the module is created.
PyMODINIT_FUNC PyInit_classes_capi() {
    point_type.tp_name = "classes_capi.Point";
    point_type.tp_basicsize = sizeof(point_object);
    // Py_TPFLAGS_BASETYPE allows subclassing; Derived needs it on Point.
    point_type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    point_type.tp_new = point_new;
    point_type.tp_init = point_init;
    point_type.tp_methods = point_methods;
    point_type.tp_getset = point_getset;
    if (PyType_Ready(&point_type) < 0)
        return nullptr;
    derived_type.tp_name = "classes_capi.Derived";
    // Derived adds no fields, so its size equals its base's. With tp_base set, PyType_Ready lets
    // it inherit construction, and norm, x and y are found through the base.
    derived_type.tp_basicsize = sizeof(point_object);
    derived_type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    derived_type.tp_base = &point_type;
    if (PyType_Ready(&derived_type) < 0)
        return nullptr;

    PyObject *m = PyModule_Create(&module_def);
    if (!m)
        return nullptr;
    // PyModule_AddObject takes over a reference on success, so one is added first; the static type
    // objects are still used by dist and origin.
    Py_INCREF(&point_type);
    PyModule_AddObject(m, "Point", reinterpret_cast<PyObject *>(&point_type));
    Py_INCREF(&derived_type);
    PyModule_AddObject(m, "Derived", reinterpret_cast<PyObject *>(&derived_type));
    return m;
}
