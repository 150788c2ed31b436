// Exposes Point. Every module of the package that loads the same runtime accepts and returns it.
#include "shapes.hpp"

#include <quorl/python.hpp>

#include <string>

QUORL_PYTHON_MODULE(_shapes) {
    using namespace quorl::python;
    class_<Point>("Point", "A point in the plane.", init<double, double>((arg("x"), arg("y"))))
        .def_readwrite("x", &Point::x)
        .def_readwrite("y", &Point::y);
    def(
        "runtime_version", [] { return std::string(quorl::python::runtime_version()); },
        "The version of the Quorl Python runtime this module runs with.");
}
