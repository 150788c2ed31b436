// Uses the classes exposed by classes_shared_a: arguments and results cross the module boundary
// through the one registry of the shared runtime.
// needs: stubs stubs-import=classes_shared_a
#include "classes_shared.hpp"

// Only the headers it needs (no class machinery): pointer results convert all the same.
#include <quorl/python/def.hpp>
#include <quorl/python/module.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;
using shared_test::gadget;
using shared_test::plain;
using shared_test::widget;

namespace {
int size_of(widget const &w) {
    return w.size;
}
std::string kind_of(widget const &w) {
    return w.kind();
}
widget grown(widget const &w) {
    return widget(w.size + 1);
}
std::shared_ptr<widget> make_gadget(int s) {
    return std::make_shared<gadget>(s);
}
long use_count(std::shared_ptr<widget> const &w) {
    return w.use_count();
}
void resize(widget &w, int s) {
    w.size = s;
}

// shared_ptr<plain>, a class exposed by classes_shared_a without any shared_ptr conversion.
std::shared_ptr<plain> kept_plain;
void keep_plain(std::shared_ptr<plain> p) {
    kept_plain = std::move(p);
}
std::shared_ptr<plain> kept() {
    return kept_plain;
}
std::shared_ptr<plain> make_plain(int s) {
    return std::make_shared<plain>(s);
}
bool is_null(std::shared_ptr<plain> const &p) {
    return !p;
}
} // namespace

QUORL_PYTHON_MODULE(classes_shared_b) {
    py::def("size_of", &size_of);
    py::def("kind_of", &kind_of);
    py::def("grown", &grown);
    py::def("make_gadget", &make_gadget);
    py::def("use_count", &use_count);
    py::def("resize", &resize);
    py::def("keep_plain", &keep_plain);
    py::def("kept", &kept);
    py::def("make_plain", &make_plain);
    py::def("is_null", &is_null);
}
