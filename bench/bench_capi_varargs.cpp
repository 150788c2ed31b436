// The benchmark functions written by hand against the C API with METH_VARARGS | METH_KEYWORDS and
// the argument parser.
#include "bench_capi_common.hpp"

namespace {

// The parser does the checking here: it matches the tuple and dict against a format string and a
// null-terminated name list, and sets the error itself on failure. The text after the colon is the
// function name used in its messages.
PyObject *f0(PyObject *, PyObject *args, PyObject *kwargs) {
    static char const *names[] = {nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, ":f0", const_cast<char **>(names)))
        return nullptr;
    bench::f0();
    Py_RETURN_NONE;
}

PyObject *add(PyObject *, PyObject *args, PyObject *kwargs) {
    static char const *names[] = {"a", "b", nullptr};
    int a, b;
    // Each "i" writes one int, so the format, the names and the output pointers must agree in
    // number and order. A value outside the range of int raises OverflowError.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ii:add", const_cast<char **>(names), &a, &b))
        return nullptr;
    return PyLong_FromLong(bench::add(a, b));
}

PyObject *scale(PyObject *, PyObject *args, PyObject *kwargs) {
    static char const *names[] = {"x", nullptr};
    double x;
    // "d" accepts a float or anything convertible to one, so an int works too: scale(2) returns
    // 3.0.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "d:scale", const_cast<char **>(names), &x))
        return nullptr;
    return PyFloat_FromDouble(bench::scale(x));
}

PyObject *kw(PyObject *, PyObject *args, PyObject *kwargs) {
    static char const *names[] = {"a", "b", "c", nullptr};
    // The parser leaves the variables of missing optional arguments untouched, so b and c must
    // hold their defaults before the call. Everything after "|" in the format is optional: kw(1)
    // gives 100 + 20 + 3 = 123.
    int a, b = 2, c = 3;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "i|ii:kw", const_cast<char **>(names), &a, &b,
                                     &c))
        return nullptr;
    return PyLong_FromLong(bench::kw(a, b, c));
}

PyObject *concat(PyObject *, PyObject *args, PyObject *kwargs) {
    static char const *names[] = {"s", nullptr};
    char const *p;
    Py_ssize_t n;
    // "s#" stores a borrowed pointer and a Py_ssize_t length, which relies on PY_SSIZE_T_CLEAN
    // being defined before Python.h, as the common header does. Nothing is to be freed, and the
    // explicit length keeps embedded null characters.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s#:concat", const_cast<char **>(names), &p,
                                     &n))
        return nullptr;
    return capi::from_string(bench::concat(std::string(p, static_cast<std::size_t>(n))));
}

// Chooses by tuple size and type, since one format string cannot describe all the forms. Keywords
// are refused up front because the PyArg_ParseTuple calls below would not see them.
PyObject *over(PyObject *, PyObject *args, PyObject *kwargs) {
    if (kwargs && PyDict_GET_SIZE(kwargs))
        return capi::type_error("over() takes no keyword arguments");
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n == 1) {
        PyObject *o = PyTuple_GET_ITEM(args, 0);
        // str is tested before the integer parse, because a failed parse would set an error that
        // had to be cleared before trying another form.
        if (PyUnicode_Check(o)) {
            std::string s;
            if (!capi::to_string(o, s))
                return nullptr;
            return PyLong_FromLong(bench::over_str(s));
        }
        int x;
        if (PyArg_ParseTuple(args, "i", &x))
            return PyLong_FromLong(bench::over_int(x));
        return nullptr;
    }
    // Every count other than one lands here, so over() and over(1, 2, 3) fail in the parser with
    // its own TypeError. over(5, 3) returns 2.
    int a, b;
    if (!PyArg_ParseTuple(args, "ii", &a, &b))
        return nullptr;
    return PyLong_FromLong(bench::over_pair(a, b));
}

// METH_KEYWORDS makes the interpreter pass a third argument, the dict or null. The casts erase the
// signatures, so the flags have to be kept in step with the functions by hand.
PyMethodDef methods[] = {
    {"f0", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&f0)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&add)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"scale", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&scale)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"kw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&kw)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"concat", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&concat)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"over", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&over)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// No per-module state is kept, hence the size of -1.
PyModuleDef definition = {PyModuleDef_HEAD_INIT,
                          "bench_capi_varargs",
                          nullptr,
                          -1,
                          methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace

PyMODINIT_FUNC PyInit_bench_capi_varargs() {
    return PyModule_Create(&definition);
}
