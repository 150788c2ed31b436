// Fuzz target: every built-in converter fed Python objects made from arbitrary bytes.
// Each conversion must either succeed or end in a Python exception; stage 1 must never leave an
// error pending, and nothing may crash.
#include <quorl/python.hpp>
#include <quorl/python/converter/arg_from_python.hpp>

#include "fuzz_objects.hpp"

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace py = quorl::python;

namespace {

void fail(char const *what, char const *type) {
    std::fprintf(stderr, "converter invariant broken for %s: %s\n", type, what);
    std::abort();
}

template <class T> void convert(PyObject *source, char const *type) {
    py::converter::arg_from_python<T> c(source);
    if (PyErr_Occurred())
        fail("stage 1 left an error pending", type);
    if (!c.convertible())
        return;
    bool raised = py::handle_exception([&] { (void)c(); });
    if (raised && !PyErr_Occurred())
        fail("stage 2 failed without a Python error", type);
    if (!raised && PyErr_Occurred())
        fail("stage 2 succeeded with an error pending", type);
    PyErr_Clear();
}

void convert_all(PyObject *o) {
    convert<bool>(o, "bool");
    convert<char>(o, "char");
    convert<signed char>(o, "signed char");
    convert<unsigned char>(o, "unsigned char");
    convert<short>(o, "short");
    convert<unsigned short>(o, "unsigned short");
    convert<int>(o, "int");
    convert<unsigned int>(o, "unsigned int");
    convert<long>(o, "long");
    convert<unsigned long>(o, "unsigned long");
    convert<long long>(o, "long long");
    convert<unsigned long long>(o, "unsigned long long");
    convert<float>(o, "float");
    convert<double>(o, "double");
    convert<long double>(o, "long double");
    convert<std::complex<double>>(o, "complex<double>");
    convert<std::complex<float>>(o, "complex<float>");
    convert<std::string>(o, "std::string");
    convert<std::string const &>(o, "std::string const&");
    convert<std::wstring>(o, "std::wstring");
    convert<char const *>(o, "char const*");
    convert<py::object>(o, "object");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_objects::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size) {
    if (size == 0)
        return 0;
    PyObject *o = fuzz_objects::make(data[0], data + 1, size - 1);
    if (!o)
        return 0; // e.g. an integer too large for memory limits: not the converters' business
    convert_all(o);
    Py_DECREF(o);
    return 0;
}
