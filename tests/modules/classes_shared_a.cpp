// Exposes widget and gadget; classes_shared_b uses them without exposing them.
#include "classes_shared.hpp"

#include <quorl/python.hpp>

namespace py = quorl::python;
using shared_test::gadget;
using shared_test::widget;

QUORL_PYTHON_MODULE(classes_shared_a) {
    py::class_<widget, std::shared_ptr<widget>>("widget", py::init<int>())
        .def_readwrite("size", &widget::size)
        .def("kind", &widget::kind);
    py::class_<gadget, py::bases<widget>, std::shared_ptr<gadget>>("gadget", py::init<int>());
}
