// The standard-library conversion benchmark bound with pybind11, for comparison.
#include "stl_bench.hpp"

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

PYBIND11_MODULE(stl_pybind, m) {
    m.def("make_vector", &stl_bench::make_vector);
    m.def("sum_vector", &stl_bench::sum_vector);
    m.def("make_map", &stl_bench::make_map);
    m.def("map_size", &stl_bench::map_size);
    m.def("call_back", &stl_bench::call_back);
}
