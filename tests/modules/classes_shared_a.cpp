// Exposes widget and gadget; classes_shared_b uses them without exposing them.
// needs: stubs
#include "classes_shared.hpp"

#include <quorl/python.hpp>

#include <memory>

namespace py = quorl::python;
using shared_test::gadget;
using shared_test::plain;
using shared_test::unshared;
using shared_test::widget;

namespace {
// Whether the registry has a record for std::shared_ptr<unshared> (query never makes one).
bool unshared_pointer_known() {
    return py::converter::registry::query(py::type_id<std::shared_ptr<unshared>>()) != nullptr;
}
} // namespace

QUORL_PYTHON_MODULE(classes_shared_a) {
    py::class_<widget, std::shared_ptr<widget>>("widget", py::init<int>())
        .def_readwrite("size", &widget::size)
        .def("kind", &widget::kind);
    py::class_<gadget, py::bases<widget>, std::shared_ptr<gadget>>("gadget", py::init<int>());
    py::class_<plain>("plain", py::init<int>()).def_readwrite("size", &plain::size);
    py::class_<unshared>("unshared").def_readwrite("size", &unshared::size);
    py::def("unshared_pointer_known", &unshared_pointer_known);
}
