// The floor of the tuple-based design: a function type with only tp_call, an overload chain, and
// callers that unpack the argument tuple by hand (the three outcomes: result, error, no match).
#include "bench_capi_common.hpp"

namespace {

using caller = PyObject *(*)(PyObject *args, PyObject *kwargs);

// A callable node of a singly linked overload chain. Each node owns a reference to the next one,
// so holding the head keeps the whole chain alive.
struct floor_function {
    PyObject_HEAD caller call;
    PyObject *next; // the next overload, or null
};

// Walks the chain from the called node. A caller reports one of three outcomes: a result, null
// with an error set, or null with no error, meaning no match. Only the last moves on to the next
// node. For over(7), the three string callers refuse the type, over_pair refuses the count, and
// over_int returns 8.
PyObject *floor_call(PyObject *self, PyObject *args, PyObject *kwargs) {
    for (PyObject *f = self; f; f = reinterpret_cast<floor_function *>(f)->next) {
        PyObject *r = reinterpret_cast<floor_function *>(f)->call(args, kwargs);
        // An error raised during conversion, such as an int out of range, ends the search here, so
        // it is not hidden by a later overload or by the TypeError below.
        if (r || PyErr_Occurred())
            return r;
    }
    PyErr_SetString(PyExc_TypeError, "no overload accepts these arguments");
    return nullptr;
}

// Dropping the reference to next frees the following node in turn when nothing else holds it.
// PyObject_Free pairs with the PyObject_New in make.
void floor_dealloc(PyObject *self) {
    Py_XDECREF(reinterpret_cast<floor_function *>(self)->next);
    PyObject_Free(self);
}

// Built in a lambda so that the slots can be assigned by name. The value-initialised object has a
// reference count of zero, so it is set to 1 by hand; PyType_Ready fills in the rest at import.
PyTypeObject floor_type = [] {
    PyTypeObject t{};
    Py_SET_REFCNT(reinterpret_cast<PyObject *>(&t), 1);
    t.tp_name = "bench_tpcall.function";
    t.tp_basicsize = sizeof(floor_function);
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_dealloc = &floor_dealloc;
    t.tp_call = &floor_call;
    return t;
}();

// The interpreter may pass either null or an empty dict for a call without keywords; both count as
// none.
bool no_keywords(PyObject *kwargs) {
    return !kwargs || PyDict_GET_SIZE(kwargs) == 0;
}

PyObject *f0(PyObject *args, PyObject *kwargs) {
    if (PyTuple_GET_SIZE(args) != 0 || !no_keywords(kwargs))
        return nullptr;
    bench::f0();
    Py_RETURN_NONE;
}

// The size test comes before the item reads because PyTuple_GET_ITEM does no bounds check. A null
// return from a failed to_int means no match for a wrong type, but an error for a value that is
// out of range.
PyObject *add(PyObject *args, PyObject *kwargs) {
    int a, b;
    bool failed;
    if (PyTuple_GET_SIZE(args) != 2 || !no_keywords(kwargs))
        return nullptr;
    if (!capi::to_int(PyTuple_GET_ITEM(args, 0), a, failed) ||
        !capi::to_int(PyTuple_GET_ITEM(args, 1), b, failed))
        return nullptr;
    return PyLong_FromLong(bench::add(a, b));
}

PyObject *scale(PyObject *args, PyObject *kwargs) {
    double x;
    if (PyTuple_GET_SIZE(args) != 1 || !no_keywords(kwargs) ||
        !capi::to_double(PyTuple_GET_ITEM(args, 0), x))
        return nullptr;
    return PyFloat_FromDouble(bench::scale(x));
}

PyObject *kw(PyObject *args, PyObject *kwargs) {
    // The names are created once, on the first call, and kept for the life of the process, so
    // later calls look them up without building strings.
    static PyObject *names[3] = {PyUnicode_InternFromString("a"), PyUnicode_InternFromString("b"),
                                 PyUnicode_InternFromString("c")};
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n > 3)
        return nullptr;
    PyObject *values[3] = {nullptr, nullptr, nullptr};
    for (Py_ssize_t i = 0; i < n; ++i)
        values[i] = PyTuple_GET_ITEM(args, i);
    Py_ssize_t matched = 0;
    // Lookup starts at n, so a keyword cannot overwrite a positional value. The references from
    // the dict are borrowed, like those from the tuple.
    if (kwargs)
        for (Py_ssize_t j = n; j < 3; ++j)
            if ((values[j] = PyDict_GetItemWithError(kwargs, names[j])))
                ++matched;
    // Comparing counts catches both unknown names and repeated parameters: for kw(1, a=2) the
    // lookup starts at b, so matched is 0 while the dict holds 1. The error test covers a failed
    // lookup, which also returns null.
    if (PyErr_Occurred() || (kwargs && matched != PyDict_GET_SIZE(kwargs)))
        return nullptr;
    int a, b = 2, c = 3;
    bool failed;
    if (!values[0] || !capi::to_int(values[0], a, failed))
        return nullptr;
    if (values[1] && !capi::to_int(values[1], b, failed))
        return nullptr;
    if (values[2] && !capi::to_int(values[2], c, failed))
        return nullptr;
    return PyLong_FromLong(bench::kw(a, b, c));
}

PyObject *concat(PyObject *args, PyObject *kwargs) {
    std::string s;
    if (PyTuple_GET_SIZE(args) != 1 || !no_keywords(kwargs) ||
        !capi::to_string(PyTuple_GET_ITEM(args, 0), s))
        return nullptr;
    return capi::from_string(bench::concat(s));
}

// The overloads, in the order the chain tries them: only the last accepts an int.
PyObject *over_str(PyObject *args, PyObject *kwargs) {
    std::string s;
    if (PyTuple_GET_SIZE(args) != 1 || !no_keywords(kwargs) ||
        !capi::to_string(PyTuple_GET_ITEM(args, 0), s))
        return nullptr;
    return PyLong_FromLong(bench::over_str(s));
}
// over_str takes any str it can convert and sits earlier in the chain, so this caller mostly
// serves to refuse other types, which it does before any conversion.
PyObject *over_wstr(PyObject *args, PyObject *kwargs) {
    if (PyTuple_GET_SIZE(args) != 1 || !no_keywords(kwargs) ||
        !PyUnicode_Check(PyTuple_GET_ITEM(args, 0)))
        return nullptr;
    Py_ssize_t n;
    // Returns a newly allocated buffer that the caller owns, so it is copied into the wstring and
    // released with PyMem_Free.
    wchar_t *w = PyUnicode_AsWideCharString(PyTuple_GET_ITEM(args, 0), &n);
    if (!w)
        return nullptr;
    std::wstring s(w, static_cast<std::size_t>(n));
    PyMem_Free(w);
    return PyLong_FromLong(bench::over_wstr(s));
}
PyObject *over_cstr(PyObject *args, PyObject *kwargs) {
    if (PyTuple_GET_SIZE(args) != 1 || !no_keywords(kwargs) ||
        !PyUnicode_Check(PyTuple_GET_ITEM(args, 0)))
        return nullptr;
    // The UTF-8 text is cached inside the str object and belongs to it, so it must not be freed
    // and lives as long as the argument.
    char const *p = PyUnicode_AsUTF8(PyTuple_GET_ITEM(args, 0));
    return p ? PyLong_FromLong(bench::over_cstr(p)) : nullptr;
}
PyObject *over_pair(PyObject *args, PyObject *kwargs) {
    int a, b;
    bool failed;
    if (PyTuple_GET_SIZE(args) != 2 || !no_keywords(kwargs))
        return nullptr;
    if (!capi::to_int(PyTuple_GET_ITEM(args, 0), a, failed) ||
        !capi::to_int(PyTuple_GET_ITEM(args, 1), b, failed))
        return nullptr;
    return PyLong_FromLong(bench::over_pair(a, b));
}
PyObject *over_int(PyObject *args, PyObject *kwargs) {
    int x;
    bool failed;
    if (PyTuple_GET_SIZE(args) != 1 || !no_keywords(kwargs) ||
        !capi::to_int(PyTuple_GET_ITEM(args, 0), x, failed))
        return nullptr;
    return PyLong_FromLong(bench::over_int(x));
}

// Takes over the reference to next without adding one, so after a successful call the caller must
// not release it.
PyObject *make(caller c, PyObject *next) {
    floor_function *f = PyObject_New(floor_function, &floor_type);
    if (!f)
        return nullptr;
    f->call = c;
    f->next = next; // takes the reference
    return reinterpret_cast<PyObject *>(f);
}

// The method table is null because the functions are floor_function objects, added to the module
// one by one at import.
PyModuleDef definition = {PyModuleDef_HEAD_INIT,
                          "bench_tpcall",
                          nullptr,
                          -1,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace

// The type must be readied before make allocates from it. PyModule_AddObject takes over the
// reference on success, so the objects then belong to the module.
PyMODINIT_FUNC PyInit_bench_tpcall() {
    if (PyType_Ready(&floor_type) < 0)
        return nullptr;
    PyObject *m = PyModule_Create(&definition);
    if (!m)
        return nullptr;
    struct entry {
        char const *name;
        caller c;
    } const singles[] = {
        {"f0", &f0}, {"add", &add}, {"scale", &scale}, {"kw", &kw}, {"concat", &concat}};
    for (entry const &e : singles)
        if (PyModule_AddObject(m, e.name, make(e.c, nullptr)) < 0)
            return nullptr;
    // The chain is built from its tail: each make puts a new node in front, so over_str, added
    // last, is tried first and over_int last. Only the head is stored under a name.
    PyObject *chain = make(&over_int, nullptr);
    for (caller c : {&over_pair, &over_cstr, &over_wstr, &over_str})
        chain = make(c, chain);
    if (PyModule_AddObject(m, "over", chain) < 0)
        return nullptr;
    return m;
}
