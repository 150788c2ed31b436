// An example extension module: a few values and functions reached through Python objects.
#include <quorl/python.hpp>

#include <stdexcept>
#include <string>

namespace py = quorl::python;

QUORL_PYTHON_MODULE(geometry) {
    py::scope module; // the module being initialised
    module.attr("__doc__") = "Quorl Python example module.";
    module.attr("unit") = 1.0;

    // C++ code holds and manipulates Python objects.
    py::object math = py::object(py::handle<>(PyImport_ImportModule("math")));
    py::object hypot = math.attr("hypot");
    module.attr("diagonal_3_4") = hypot(3, 4);

    py::object names = py::object(py::handle<>(PyList_New(0)));
    names.attr("append")("point");
    names.attr("append")("line");
    names += py::object(py::handle<>(Py_BuildValue("[s]", "circle")));
    module.attr("shapes") = names;
    module.attr("shape_count") = py::len(names);
}
