// Test module for the opt-in numbers protocol: numeric parameters of every width, and enable(),
// which turns the protocol on for the process.
// Not built for 2.7, which none of its tests serve (their expectations are Python 3's).
// needs: python3
// needs: stubs
#include <quorl/python.hpp>

#include <complex>
#include <string>

namespace py = quorl::python;

namespace {

template <class T> std::string show(T value) {
    return std::to_string(value);
}

struct grid {
    double scale = 1.0;
    double at(long long row, unsigned char column) const {
        return scale * static_cast<double>(row * 1000 + column);
    }
};

} // namespace

QUORL_PYTHON_MODULE(number_protocol) {
    py::def("enable", &py::enable_number_protocol);
    py::def("signed_char", &show<signed char>);
    py::def("unsigned_char", &show<unsigned char>);
    py::def("int_", &show<int>);
    py::def("unsigned_int", &show<unsigned int>);
    py::def("long_long", &show<long long>);
    py::def("unsigned_long_long", &show<unsigned long long>);
    py::def("float_", [](float x) { return static_cast<double>(x); });
    py::def("double_", [](double x) { return x; });
    py::def("bool_", [](bool b) { return b; });
    py::def("complex_", [](std::complex<double> z) { return z; });
    py::def("complex_float", [](std::complex<float> z) { return std::complex<double>(z); });
    py::def("text", [](std::string const &s) { return s; });
    py::class_<grid>("Grid").def_readwrite("scale", &grid::scale).def("at", &grid::at);
}
