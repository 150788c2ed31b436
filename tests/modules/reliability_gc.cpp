// Test module for cyclic garbage: wrapped instances, function objects, lifetime links and
// enumerations in reference cycles, with C++-side counts of the objects still alive.
#include <quorl/python.hpp>
#include <quorl/python/keep_alive.hpp>

#include <vector>

namespace py = quorl::python;

namespace {

long live_nodes = 0;

struct node {
    node() { ++live_nodes; }
    node(node const&) { ++live_nodes; }
    ~node() { --live_nodes; }
    int value = 7;
    int get() const { return value; }
    node& self() { return *this; }
};

enum class mode { fast = 1, safe = 2 };

} // namespace

QUORL_PYTHON_MODULE(reliability_gc) {
    using namespace py;

    class_<node>("Node")
        .def("get", &node::get)
        .def_readwrite("value", &node::value)
        .def("self", &node::self, return_internal_reference<>());
    def("live_nodes", [] { return live_nodes; });

    // A new function object whose default value is `value` (which may refer back to it).
    def("make_defaulted", [](object value) {
        return make_function([](object x) { return x; }, default_call_policies(), (arg("x") = value));
    });

    // Lifetime links: the custodian keeps the ward (before the call / the result after it).
    def("hold", [](object, object) {}, with_custodian_and_ward<1, 2>());
    def("adopt", [](object ward, object) { return ward; }, with_custodian_and_ward_postcall<0, 2>());

    enum_<mode>("Mode").value("fast", mode::fast).value("safe", mode::safe);
}
