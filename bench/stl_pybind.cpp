// The standard-library conversion benchmark bound with pybind11, for comparison (its py::enum_
// stands in for the native enumeration, which this version lacks).
#include "stl_bench.hpp"

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace {

int call_python(pybind11::object f) {
    return f().cast<int>();
}

} // namespace

PYBIND11_MODULE(stl_pybind, m) {
    m.def("make_vector", &stl_bench::make_vector);
    m.def("sum_vector", &stl_bench::sum_vector);
    m.def("make_map", &stl_bench::make_map);
    m.def("map_size", &stl_bench::map_size);
    m.def("call_back", &stl_bench::call_back);
    m.def("round_trip", &stl_bench::round_trip);
    pybind11::enum_<stl_bench::colour>(m, "Colour")
        .value("red", stl_bench::colour::red)
        .value("green", stl_bench::colour::green)
        .value("blue", stl_bench::colour::blue);
    m.def("colour_number", &stl_bench::colour_number);
    m.def("colour_of", &stl_bench::colour_of);
    pybind11::register_exception<stl_bench::custom_error>(m, "CustomError", PyExc_RuntimeError);
    m.def("throw_custom", &stl_bench::throw_custom);
    m.def("call_python", &call_python);
}
