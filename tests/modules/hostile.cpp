// Test module for the hostile-input corpus: every built-in parameter type behind the dispatcher,
// with keywords, defaults and overload sets.
#include <quorl/python.hpp>

#include <complex>
#include <stdexcept>
#include <string>

namespace py = quorl::python;
using py::arg;

namespace {
template <class T> T identity(T v) {
    return v;
}
} // namespace

QUORL_PYTHON_MODULE(hostile) {
    py::def("as_bool", &identity<bool>);
    py::def("as_char", &identity<char>);
    py::def("as_schar", &identity<signed char>);
    py::def("as_uchar", &identity<unsigned char>);
    py::def("as_short", &identity<short>);
    py::def("as_ushort", &identity<unsigned short>);
    py::def("as_int", &identity<int>);
    py::def("as_uint", &identity<unsigned int>);
    py::def("as_long", &identity<long>);
    py::def("as_ulong", &identity<unsigned long>);
    py::def("as_llong", &identity<long long>);
    py::def("as_ullong", &identity<unsigned long long>);
    py::def("as_float", &identity<float>);
    py::def("as_double", &identity<double>);
    py::def("as_ldouble", &identity<long double>);
    py::def("as_complex", &identity<std::complex<double>>);
    py::def("as_string", &identity<std::string>);
    py::def("as_wstring", &identity<std::wstring>);
    py::def("as_cstring", [](char const *s) { return std::string(s ? s : "<null>"); });
    py::def("as_object", [](py::object o) { return o; });

    // Keywords and defaults.
    py::def(
        "kw", [](int a, double b, std::string const &c) { return c + std::to_string(a + b); },
        (arg("a"), arg("b") = 1.5, arg("c") = std::string("x")));
    // An overload set: the newest binding is tried first; every one must fail cleanly.
    py::def("over", [](int a) { return a; });
    py::def("over", [](std::string const &s) { return s; });
    py::def("over", [](double a, double b) { return a * b; });
    py::def("over", [](bool a, int b, std::string const &c) { return a ? c : std::to_string(b); });
    // A C++ body that throws for some inputs.
    py::def("throws", [](int mode) -> int {
        switch (mode % 4) {
        case 0:
            throw std::out_of_range("out of range");
        case 1:
            throw std::invalid_argument("invalid");
        case 2:
            throw 7;
        default:
            return mode;
        }
    });
}
