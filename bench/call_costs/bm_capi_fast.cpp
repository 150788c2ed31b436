// (a) Hand-written CPython C API, fastest idiomatic calling conventions:
// METH_NOARGS / METH_O / METH_FASTCALL(|METH_KEYWORDS), a static type with
// tp_new/tp_init, and getset properties.  This is the practical floor.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <climits>
#include <new>
#include <string>

#include "core.hpp"

namespace {

// The C++ value sits inside the Python object, right after the header. tp_alloc supplies only raw
// zeroed memory, so obj_new and py_origin construct v in place and obj_dealloc must destroy it by
// hand.
struct PyPoint {
    PyObject_HEAD bench::Point v;
};
struct PyDerived {
    PyObject_HEAD bench::Derived v;
};

// Only the headers are set here; the module init function fills in the slots before PyType_Ready.
PyTypeObject PointType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject DerivedType = {PyVarObject_HEAD_INIT(nullptr, 0)};
// These references are held for the life of the process, so kw_index can compare names by pointer.
PyObject *s_a, *s_b, *s_c; // interned keyword names

// PyLong_AsLong returns -1 both for failure and for a genuine -1, so the pending exception tells
// them apart. The range check matters where long is wider than int: 2147483648 raises
// OverflowError instead of being truncated. out is written only on success.
bool to_int(PyObject *o, int &out) {
    long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred())
        return false;
    if (v < INT_MIN || v > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "value out of range for C int");
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Ints are accepted as well as floats, so overload selection cannot rely on this function. Unlike
// to_int, it overwrites out even on failure.
bool to_double(PyObject *o, double &out) {
    out = PyFloat_AsDouble(o);
    return !(out == -1.0 && PyErr_Occurred());
}

// The explicit length keeps embedded NUL characters. A non-str argument, or a str that has no
// UTF-8 form, returns false with the exception already set.
bool to_string(PyObject *o, std::string &out) {
    Py_ssize_t n;
    const char *s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s)
        return false;
    out.assign(s, static_cast<size_t>(n));
    return true;
}

PyObject *from_string(std::string const &s) {
    return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
}

// Point const& from a Point or Derived instance (or a Python subclass of either).
bench::Point *as_point(PyObject *o) {
    // The exact-type test is a shortcut for the common case. Derived has to be tested before the
    // general Point check, which also matches Derived instances, so that each object is read
    // through its own struct. The result points into o and is valid only while o lives; null comes
    // back with no exception set, so callers raise their own.
    if (Py_IS_TYPE(o, &PointType))
        return &reinterpret_cast<PyPoint *>(o)->v;
    if (PyObject_TypeCheck(o, &DerivedType))
        return &reinterpret_cast<PyDerived *>(o)->v;
    if (PyObject_TypeCheck(o, &PointType))
        return &reinterpret_cast<PyPoint *>(o)->v;
    return nullptr;
}
bench::Derived *as_derived(PyObject *o) {
    if (PyObject_TypeCheck(o, &DerivedType))
        return &reinterpret_cast<PyDerived *>(o)->v;
    return nullptr;
}

// Returns null so that a caller can raise and return in one statement.
PyObject *arity_error(const char *name, Py_ssize_t want, Py_ssize_t got) {
    PyErr_Format(PyExc_TypeError, "%s() takes exactly %zd arguments (%zd given)", name, want, got);
    return nullptr;
}

// ---- free functions -------------------------------------------------------

PyObject *py_f0(PyObject *, PyObject *) {
    bench::f0();
    Py_RETURN_NONE;
}

PyObject *py_add(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs != 2)
        return arity_error("add", 2, nargs);
    int a, b;
    if (!to_int(args[0], a) || !to_int(args[1], b))
        return nullptr;
    return PyLong_FromLong(bench::add(a, b));
}

PyObject *py_scale(PyObject *, PyObject *arg) {
    double x;
    if (!to_double(arg, x))
        return nullptr;
    return PyFloat_FromDouble(bench::scale(x));
}

// The first pass compares pointers, which suffices when the caller's keyword is the interned
// string. The second compares text, for an equal name held in a different object, such as a key
// built at run time and passed through **. An unknown name gives -1 with no exception set.
int kw_index(PyObject *name) {
    if (name == s_a)
        return 0;
    if (name == s_b)
        return 1;
    if (name == s_c)
        return 2;
    if (PyUnicode_CompareWithASCIIString(name, "a") == 0)
        return 0;
    if (PyUnicode_CompareWithASCIIString(name, "b") == 0)
        return 1;
    if (PyUnicode_CompareWithASCIIString(name, "c") == 0)
        return 2;
    return -1;
}

// Keyword values follow the positional ones in args, and kwnames holds their names in the same
// order. For kw(1, c=5), nargs is 1 and args holds 1 and 5; "c" maps to slot 2, which takes args[1
// + 0], b stays 2, and the result is 1 + 20 + 500 = 521.
PyObject *py_kw(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // Must precede the copy loop, since v has only three slots.
    if (nargs > 3)
        return arity_error("kw", 3, nargs);
    PyObject *v[3] = {nullptr, nullptr, nullptr};
    for (Py_ssize_t i = 0; i < nargs; ++i)
        v[i] = args[i];
    if (kwnames) {
        Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t j = 0; j < nk; ++j) {
            PyObject *name = PyTuple_GET_ITEM(kwnames, j);
            int i = kw_index(name);
            if (i < 0) {
                PyErr_Format(PyExc_TypeError, "kw() got an unexpected keyword argument '%U'",
                             name);
                return nullptr;
            }
            // A filled slot means the argument was already given, as in kw(1, a=2).
            if (v[i]) {
                PyErr_Format(PyExc_TypeError, "kw() got multiple values for argument '%U'", name);
                return nullptr;
            }
            v[i] = args[nargs + j];
        }
    }
    if (!v[0]) {
        PyErr_SetString(PyExc_TypeError, "kw() missing required argument 'a'");
        return nullptr;
    }
    // The defaults live here because bench::kw declares none; an empty slot leaves them in place.
    int a, b = 2, c = 3;
    if (!to_int(v[0], a))
        return nullptr;
    if (v[1] && !to_int(v[1], b))
        return nullptr;
    if (v[2] && !to_int(v[2], c))
        return nullptr;
    return PyLong_FromLong(bench::kw(a, b, c));
}

PyObject *py_concat(PyObject *, PyObject *arg) {
    std::string s;
    if (!to_string(arg, s))
        return nullptr;
    return from_string(bench::concat(s));
}

PyObject *py_dist(PyObject *, PyObject *arg) {
    bench::Point *p = as_point(arg);
    if (!p) {
        PyErr_SetString(PyExc_TypeError, "dist() argument must be Point");
        return nullptr;
    }
    return PyFloat_FromDouble(bench::dist(*p));
}

PyObject *py_origin(PyObject *, PyObject *) {
    // Allocating directly skips tp_new and tp_init, so the value must be constructed here before
    // the object is handed out.
    PyObject *r = PointType.tp_alloc(&PointType, 0);
    if (!r)
        return nullptr;
    new (&reinterpret_cast<PyPoint *>(r)->v) bench::Point(bench::origin());
    return r;
}

// Overloads are tried in order: double, str, Point, (int, int), int.
PyObject *py_g(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs == 1) {
        PyObject *o = args[0];
        // Tests the type instead of calling to_double, which would also take an int: g(7) must
        // pass over this branch and reach the int overload, returning 5 and not 1.
        if (PyFloat_Check(o))
            return PyLong_FromLong(bench::g(PyFloat_AS_DOUBLE(o)));
        if (PyUnicode_Check(o)) {
            std::string s;
            if (!to_string(o, s))
                return nullptr;
            return PyLong_FromLong(bench::g(s));
        }
        if (bench::Point *p = as_point(o))
            return PyLong_FromLong(bench::g(*p));
    }
    // The type checks choose the overload; after that, an out-of-range int raises OverflowError
    // and no further overload is tried.
    if (nargs == 2 && PyLong_Check(args[0]) && PyLong_Check(args[1])) {
        int a, b;
        if (!to_int(args[0], a) || !to_int(args[1], b))
            return nullptr;
        return PyLong_FromLong(bench::g(a, b));
    }
    if (nargs == 1 && PyLong_Check(args[0])) {
        int a;
        if (!to_int(args[0], a))
            return nullptr;
        return PyLong_FromLong(bench::g(a));
    }
    PyErr_SetString(PyExc_TypeError, "g(): no matching overload");
    return nullptr;
}

// Overloads are tried in order: str, Point, Derived, (int, int), int.
PyObject *py_h(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs == 1) {
        PyObject *o = args[0];
        if (PyUnicode_Check(o)) {
            std::string s;
            if (!to_string(o, s))
                return nullptr;
            return PyLong_FromLong(bench::h(s));
        }
        if (bench::Point *p = as_point(o))
            return PyLong_FromLong(bench::h(*p));
        if (bench::Derived *d = as_derived(o))
            return PyLong_FromLong(bench::h(*d));
    }
    if (nargs == 2 && PyLong_Check(args[0]) && PyLong_Check(args[1])) {
        int a, b;
        if (!to_int(args[0], a) || !to_int(args[1], b))
            return nullptr;
        return PyLong_FromLong(bench::h(a, b));
    }
    if (nargs == 1 && PyLong_Check(args[0])) {
        int a;
        if (!to_int(args[0], a))
            return nullptr;
        return PyLong_FromLong(bench::h(a));
    }
    // There is no float overload here, so h(1.5) ends at this error.
    PyErr_SetString(PyExc_TypeError, "h(): no matching overload");
    return nullptr;
}

// ---- Point / Derived ------------------------------------------------------

template <class Py, class T> PyObject *obj_new(PyTypeObject *type, PyObject *, PyObject *) {
    // Default-constructing the value means obj_dealloc has a live object to destroy even if
    // __init__ fails or a Python subclass never calls it. Allocating through type gives subclasses
    // their own size.
    PyObject *self = type->tp_alloc(type, 0);
    if (self)
        new (&reinterpret_cast<Py *>(self)->v) T();
    return self;
}

template <class Py, class T> int obj_init(PyObject *self, PyObject *args, PyObject *kwds) {
    double x, y;
    // Two positional arguments skip the format parser; keywords and wrong counts go through it,
    // which also raises the errors.
    if (!kwds && PyTuple_GET_SIZE(args) == 2) {
        if (!to_double(PyTuple_GET_ITEM(args, 0), x) || !to_double(PyTuple_GET_ITEM(args, 1), y))
            return -1;
    } else {
        static const char *names[] = {"x", "y", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwds, "dd", const_cast<char **>(names), &x, &y))
            return -1;
    }
    // Assigns instead of constructing, because obj_new already built v and __init__ may run again.
    // Both numbers are converted by now, so a failed call leaves the old value intact.
    reinterpret_cast<Py *>(self)->v = T(x, y);
    return 0;
}

// The value is destroyed before its storage is released, and tp_free is taken from the object's
// actual type, which may be a subclass.
template <class Py, class T> void obj_dealloc(PyObject *self) {
    reinterpret_cast<Py *>(self)->v.~T();
    Py_TYPE(self)->tp_free(self);
}

PyObject *point_norm(PyObject *self, PyObject *) {
    return PyFloat_FromDouble(as_point(self)->norm());
}

// The member pointer is a template argument, so each coordinate gets its own getter and the
// closure pointer goes unused.
template <double bench::Point::*M> PyObject *point_get(PyObject *self, void *) {
    return PyFloat_FromDouble(as_point(self)->*M);
}

template <double bench::Point::*M> int point_set(PyObject *self, PyObject *value, void *) {
    // Python passes a null value for del p.x, so this check has to come before the conversion.
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    double d;
    if (!to_double(value, d))
        return -1;
    as_point(self)->*M = d;
    return 0;
}

PyMethodDef point_methods[] = {
    {"norm", point_norm, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef point_getset[] = {
    {"x", point_get<&bench::Point::x>, point_set<&bench::Point::x>, nullptr, nullptr},
    {"y", point_get<&bench::Point::y>, point_set<&bench::Point::y>, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Each flag set must match its function's real signature, because the casts stop the compiler from
// checking it. METH_FASTCALL functions take an argument array and a count; adding METH_KEYWORDS
// appends kwnames.
PyMethodDef module_methods[] = {
    {"f0", py_f0, METH_NOARGS, nullptr},
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_add)), METH_FASTCALL,
     nullptr},
    {"scale", py_scale, METH_O, nullptr},
    {"kw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_kw)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"concat", py_concat, METH_O, nullptr},
    {"dist", py_dist, METH_O, nullptr},
    {"origin", py_origin, METH_NOARGS, nullptr},
    {"g", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_g)), METH_FASTCALL,
     nullptr},
    {"h", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_h)), METH_FASTCALL,
     nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 declares that the module keeps its state in globals, here the types and the
// interned names.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "bm_capi_fast",
                          nullptr,
                          -1,
                          module_methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace

PyMODINIT_FUNC PyInit_bm_capi_fast() {
    PointType.tp_name = "bm_capi_fast.Point";
    PointType.tp_basicsize = sizeof(PyPoint);
    PointType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    PointType.tp_new = obj_new<PyPoint, bench::Point>;
    PointType.tp_init = obj_init<PyPoint, bench::Point>;
    PointType.tp_dealloc = obj_dealloc<PyPoint, bench::Point>;
    PointType.tp_methods = point_methods;
    PointType.tp_getset = point_getset;

    DerivedType.tp_name = "bm_capi_fast.Derived";
    DerivedType.tp_basicsize = sizeof(PyDerived);
    DerivedType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    // Derived inherits norm, x and y through this base, so it sets no method or getset tables. Its
    // own new, init and dealloc work on PyDerived.
    DerivedType.tp_base = &PointType;
    DerivedType.tp_new = obj_new<PyDerived, bench::Derived>;
    DerivedType.tp_init = obj_init<PyDerived, bench::Derived>;
    DerivedType.tp_dealloc = obj_dealloc<PyDerived, bench::Derived>;

    if (PyType_Ready(&PointType) < 0 || PyType_Ready(&DerivedType) < 0)
        return nullptr;
    s_a = PyUnicode_InternFromString("a");
    s_b = PyUnicode_InternFromString("b");
    s_c = PyUnicode_InternFromString("c");
    if (!s_a || !s_b || !s_c)
        return nullptr;

    PyObject *m = PyModule_Create(&module_def);
    if (!m)
        return nullptr;
    // PyModule_AddObject takes over a reference on success, so each static type gets an extra one
    // for the module to own.
    Py_INCREF(&PointType);
    Py_INCREF(&DerivedType);
    if (PyModule_AddObject(m, "Point", reinterpret_cast<PyObject *>(&PointType)) < 0 ||
        PyModule_AddObject(m, "Derived", reinterpret_cast<PyObject *>(&DerivedType)) < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
