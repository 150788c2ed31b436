// The Point/Derived benchmark classes bound with pybind11, for the side-by-side run.
#include <pybind11/pybind11.h>

#include "classes_bench.hpp"

namespace pb = pybind11;
using classes_bench::derived;
using classes_bench::point;

PYBIND11_MODULE(classes_pybind, m) {
    pb::class_<point>(m, "Point")
        .def(pb::init<double, double>())
        .def("norm", &point::norm)
        .def_readwrite("x", &point::x)
        .def_readwrite("y", &point::y);
    pb::class_<derived, point>(m, "Derived").def(pb::init<double, double>());
    m.def("dist", &classes_bench::dist);
    m.def("origin", &classes_bench::origin);
}
