// The benchmark functions bound with pybind11.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bench_functions.hpp"

namespace py = pybind11;

PYBIND11_MODULE(bench_pybind, m) {
    m.def("f0", &bench::f0);
    m.def("add", &bench::add);
    m.def("scale", &bench::scale);
    m.def("kw", &bench::kw, py::arg("a"), py::arg("b") = 2, py::arg("c") = 3);
    m.def("concat", &bench::concat);
    // Overloads are tried in the order of registration: over_int last.
    m.def("over", &bench::over_str);
    m.def("over", &bench::over_wstr);
    m.def("over", &bench::over_cstr);
    m.def("over", &bench::over_pair);
    m.def("over", &bench::over_int);
}
