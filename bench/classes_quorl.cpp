// The Point/Derived benchmark classes bound with this library, for the side-by-side run.
#include <quorl/python.hpp>

#include "classes_bench.hpp"

namespace py = quorl::python;
using classes_bench::derived;
using classes_bench::point;

QUORL_PYTHON_MODULE(classes_quorl) {
    py::class_<point>("Point", py::init<double, double>())
        .def("norm", &point::norm)
        .def_readwrite("x", &point::x)
        .def_readwrite("y", &point::y);
    py::class_<derived, py::bases<point>>("Derived", py::init<double, double>());
    py::def("dist", &classes_bench::dist);
    py::def("origin", &classes_bench::origin);
}
