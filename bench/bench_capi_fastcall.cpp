// The benchmark functions written by hand against the C API with METH_FASTCALL: the reference.
#include "bench_capi_common.hpp"

namespace {

// METH_FASTCALL hands over a borrowed C array and a count, so a function must test n before it
// reads args. On a mismatch capi::type_error sets a TypeError and returns null, which the
// interpreter raises.
PyObject *f0(PyObject *, PyObject *const *, Py_ssize_t n) {
    if (n != 0)
        return capi::type_error("f0() takes no arguments");
    bench::f0();
    Py_RETURN_NONE;
}

PyObject *add(PyObject *, PyObject *const *args, Py_ssize_t n) {
    int a, b;
    bool failed;
    // The count is tested first, and || stops there, so args[1] is not read on a short call. An
    // out-of-range int leaves an OverflowError set by to_int, and type_error keeps that error
    // instead of replacing it.
    if (n != 2 || !capi::to_int(args[0], a, failed) || !capi::to_int(args[1], b, failed))
        return capi::type_error("add(int, int)");
    return PyLong_FromLong(bench::add(a, b));
}

PyObject *scale(PyObject *, PyObject *const *args, Py_ssize_t n) {
    double x;
    if (n != 1 || !capi::to_double(args[0], x))
        return capi::type_error("scale(float)");
    return PyFloat_FromDouble(bench::scale(x));
}

// With METH_KEYWORDS the keyword values follow the n positional ones in args, and kwnames holds
// only their names. Arguments are first sorted into slots, then converted. For kw(1, c=5), n is 1
// and args[1] is 5, which goes to slot 2, giving 100 + 20 + 5 = 125.
PyObject *kw(PyObject *, PyObject *const *args, Py_ssize_t n, PyObject *kwnames) {
    static char const *const names[] = {"a", "b", "c"};
    PyObject *values[3] = {nullptr, nullptr, nullptr};
    if (n > 3)
        return capi::type_error("kw(a, b=2, c=3)");
    for (Py_ssize_t i = 0; i < n; ++i)
        values[i] = args[i];
    // kwnames is null when the call passes no keywords, so its size may only be read after this
    // test.
    Py_ssize_t nk = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nk; ++k) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        int slot = -1;
        for (int j = 0; j < 3; ++j)
            if (PyUnicode_CompareWithASCIIString(key, names[j]) == 0)
                slot = j;
        // A slot of -1 means an unknown name. A slot already filled means the same parameter came
        // twice, as in kw(1, a=2).
        if (slot < 0 || values[slot])
            return capi::type_error("kw(a, b=2, c=3)");
        values[slot] = args[n + k];
    }
    // b and c keep these defaults when their slots stay null; a has none, so an empty slot 0 is an
    // error.
    int a, b = 2, c = 3;
    bool failed;
    if (!values[0] || !capi::to_int(values[0], a, failed))
        return capi::type_error("kw(a, b=2, c=3)");
    if (values[1] && !capi::to_int(values[1], b, failed))
        return capi::type_error("kw(a, b=2, c=3)");
    if (values[2] && !capi::to_int(values[2], c, failed))
        return capi::type_error("kw(a, b=2, c=3)");
    return PyLong_FromLong(bench::kw(a, b, c));
}

PyObject *concat(PyObject *, PyObject *const *args, Py_ssize_t n) {
    std::string s;
    if (n != 1 || !capi::to_string(args[0], s))
        return capi::type_error("concat(str)");
    return capi::from_string(bench::concat(s));
}

// Picks the target by argument count and then by type, without trying overloads in turn: a str
// goes to over_str, an int to over_int, two ints to over_pair.
PyObject *over(PyObject *, PyObject *const *args, Py_ssize_t n) {
    if (n == 1) {
        PyObject *o = args[0];
        if (PyUnicode_Check(o)) {
            std::string s;
            if (!capi::to_string(o, s))
                return nullptr;
            return PyLong_FromLong(bench::over_str(s));
        }
        int x;
        bool failed;
        if (capi::to_int(o, x, failed))
            return PyLong_FromLong(bench::over_int(x));
        // to_int returns false for two reasons. Here failed means an int that did not fit, whose
        // error is already set; otherwise the type was wrong and control falls to the TypeError at
        // the end.
        if (failed)
            return nullptr;
    } else if (n == 2) {
        int a, b;
        bool failed;
        if (capi::to_int(args[0], a, failed) && capi::to_int(args[1], b, failed))
            return PyLong_FromLong(bench::over_pair(a, b));
    }
    return capi::type_error("over(...)");
}

// The casts hide the real signatures, so the flags must match them: kw takes the extra kwnames
// parameter and is the one entry that needs METH_KEYWORDS.
PyMethodDef methods[] = {
    {"f0", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&f0)), METH_FASTCALL,
     nullptr},
    {"add", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&add)), METH_FASTCALL,
     nullptr},
    {"scale", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&scale)), METH_FASTCALL,
     nullptr},
    {"kw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&kw)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"concat", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&concat)), METH_FASTCALL,
     nullptr},
    {"over", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&over)), METH_FASTCALL,
     nullptr},
    {nullptr, nullptr, 0, nullptr}};

// The size of -1 says the module keeps no per-module state.
PyModuleDef definition = {PyModuleDef_HEAD_INIT,
                          "bench_capi_fastcall",
                          nullptr,
                          -1,
                          methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace

PyMODINIT_FUNC PyInit_bench_capi_fastcall() {
    return PyModule_Create(&definition);
}
