// Fuzz target: the overload dispatcher called with arbitrary arguments and keywords.
// Every call must return a result or raise, never both and never neither, and never SystemError.
#include <quorl/python.hpp>

#include "fuzz_objects.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = quorl::python;
using py::arg;

namespace {

// Indexed by the first input byte, so the order in which bind_functions fills it decides which
// function an input reaches.
std::vector<PyObject *> g_functions;

void bind_functions() {
    py::def("f0", [] { return 0; });
    // The sum is widened to long long first, so two large ints cannot overflow.
    py::def(
        "add", [](int a, int b) { return static_cast<long long>(a) + b; },
        (arg("a"), arg("b") = 1));
    py::def(
        "kw", [](int a, double b, std::string const &c) { return c + std::to_string(a + b); },
        (arg("a"), arg("b") = 1.5, arg("c") = std::string("x")));
    // One name, four signatures: the two that take one argument differ only in its type, the
    // others in argument count.
    py::def("over", [](int a) { return a; });
    py::def("over", [](std::string const &s) { return s; });
    py::def("over", [](double a, double b) { return a * b; });
    py::def("over", [](bool a, unsigned b, std::wstring const &c) { return a ? c.size() : b; });
    // Covers both translation paths and a normal return: 6 throws a std::exception, 7 throws a
    // bare int, 5 comes back. A negative remainder matches neither test, so -2 is returned too.
    py::def("throws", [](long mode) -> long {
        if (mode % 3 == 0)
            throw std::out_of_range("out of range");
        if (mode % 3 == 1)
            throw 7;
        return mode;
    });
    py::def("raw",
            py::raw_function(
                [](py::tuple const &a, py::dict const &k) { return py::len(a) + py::len(k); }, 1));
    py::scope here;
    // The temporary object drops its reference at the end of the statement, so the stored pointers
    // are borrowed until LLVMFuzzerInitialize takes its own.
    for (char const *name : {"f0", "add", "kw", "over", "throws", "raw"})
        g_functions.push_back(py::object(here.attr(name)).ptr());
}

PyModuleDef g_module = {PyModuleDef_HEAD_INIT,
                        "fuzz_dispatch",
                        nullptr,
                        -1,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};

// The name selector is taken modulo 6, the length of this table; change both together.
char const *const keyword_names[] = {"a", "b", "c", "d", "self", ""};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_objects::initialize();
    fuzz_objects::init_fuzzed_module(g_module, &bind_functions);
    for (PyObject *f : g_functions)
        Py_INCREF(f); // kept for the whole run
    return 0;
}

// Input: [function][positional count][keyword count], then per argument [kind][length][bytes...],
// keywords preceded by a name selector.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size) {
    if (size < 3)
        return 0;
    PyObject *fn = g_functions[data[0] % g_functions.size()];
    std::size_t n_args = data[1] % 6, n_kw = data[2] % 4, pos = 3;
    // Returns a new reference, or null when fewer than two bytes remain or no object could be
    // made. In the latter case the bytes are still consumed.
    auto next_object = [&]() -> PyObject * {
        if (pos + 2 > size)
            return nullptr;
        int kind = data[pos];
        // Clipped to what is left: with size 10, pos 5 and a length byte of 30, 30 % 24 is 6 but
        // only 3 bytes remain, so 3 are used.
        std::size_t length = std::min<std::size_t>(data[pos + 1] % 24, size - pos - 2);
        PyObject *o = fuzz_objects::make(kind, data + pos + 2, length);
        pos += 2 + length;
        return o;
    };
    PyObject *args = PyTuple_New(static_cast<Py_ssize_t>(n_args));
    PyObject *kwargs = PyDict_New();
    for (std::size_t i = 0; i < n_args; ++i) {
        PyObject *o = next_object();
        // The tuple takes over the reference, and None fills the slot when the input runs out,
        // since no slot may stay null.
        PyTuple_SET_ITEM(args, static_cast<Py_ssize_t>(i),
                         o ? o : quorl::python::compat::new_ref(Py_None));
    }
    // A repeated name replaces the earlier value, so fewer than n_kw keywords may be passed.
    for (std::size_t i = 0; i < n_kw && pos < size; ++i) {
        char const *name = keyword_names[data[pos++] % 6];
        if (PyObject *o = next_object()) {
            PyDict_SetItemString(kwargs, name, o);
            // The dict holds its own reference, unlike the tuple above.
            Py_DECREF(o);
        }
    }
    PyObject *result = PyObject_Call(fn, args, kwargs);
    if (result && PyErr_Occurred()) {
        std::fprintf(stderr, "dispatch returned a result with an error pending\n");
        std::abort();
    }
    if (!result) {
        if (!PyErr_Occurred()) {
            std::fprintf(stderr, "dispatch failed without an error\n");
            std::abort();
        }
        if (PyErr_ExceptionMatches(PyExc_SystemError)) {
            PyErr_Print();
            std::abort();
        }
        // Leaves no error pending for the next input.
        PyErr_Clear();
    }
    Py_XDECREF(result);
    Py_DECREF(args);
    Py_DECREF(kwargs);
    return 0;
}
