// Hand-written argument conversions shared by the C API benchmark modules: the checks a careful
// extension writer makes, and nothing more.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <climits>
#include <string>

#include "bench_functions.hpp"

namespace capi {

// An int argument: exact int or subclass, within range. False with no error when the type does
// not fit; false with an error when the value does not.
inline bool to_int(PyObject *o, int &out, bool &failed) {
    failed = false;
    if (!PyLong_Check(o))
        return false;
    long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred())
        return failed = true, false;
    if (v < INT_MIN || v > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "int out of range");
        return failed = true, false;
    }
    out = static_cast<int>(v);
    return true;
}

inline bool to_double(PyObject *o, double &out) {
    if (PyFloat_Check(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    if (PyLong_Check(o)) {
        out = PyLong_AsDouble(o);
        return !(out == -1.0 && PyErr_Occurred());
    }
    return false;
}

inline bool to_string(PyObject *o, std::string &out) {
    if (!PyUnicode_Check(o))
        return false;
    Py_ssize_t n;
    char const *p = PyUnicode_AsUTF8AndSize(o, &n);
    if (!p)
        return false;
    out.assign(p, static_cast<std::size_t>(n));
    return true;
}

inline PyObject *from_string(std::string const &s) {
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

inline PyObject *type_error(char const *what) {
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_TypeError, what);
    return nullptr;
}

} // namespace capi
