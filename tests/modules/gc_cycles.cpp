// Test module for cyclic garbage: wrapped instances, function objects, lifetime links and
// enumerations in reference cycles, with C++-side counts of the objects still alive.
#include <quorl/python.hpp>
#include <quorl/python/iterator.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/wrapper.hpp>

#include <vector>

namespace py = quorl::python;

namespace {

long live_nodes = 0;

struct node {
    node() { ++live_nodes; }
    node(node const &) { ++live_nodes; }
    ~node() { --live_nodes; }
    int value = 7;
    int get() const { return value; }
    node &self() { return *this; }
};

enum class mode { fast = 1, safe = 2 };

// A container of nodes, iterated over from Python.
struct row {
    row() : nodes(3) {}
    std::vector<node> nodes;
    std::vector<node>::iterator begin() { return nodes.begin(); }
    std::vector<node>::iterator end() { return nodes.end(); }
};

// A class whose virtual Python subclasses override.
struct job {
    virtual ~job() = default;
    virtual int run() const { return 0; }
    node payload;
};
struct job_wrap : job, py::wrapper<job> {
    int run() const override {
        if (py::override o = get_override("run"))
            return o();
        return job::run();
    }
};

} // namespace

QUORL_PYTHON_MODULE(gc_cycles) {
    using namespace py;

    class_<node>("Node")
        .def("get", &node::get)
        .def_readwrite("value", &node::value)
        .def("self", &node::self, return_internal_reference<>());
    def("live_nodes", [] { return live_nodes; });

    // A new function object whose default value is `value` (which may refer back to it).
    def("make_defaulted", [](object value) {
        return make_function([](object x) { return x; }, default_call_policies(),
                             (arg("x") = value));
    });

    // Lifetime links: the custodian keeps the ward (before the call / the result after it).
    def(
        "hold", [](object, object) {}, with_custodian_and_ward<1, 2>());
    def(
        "adopt", [](object ward, object) { return ward; },
        with_custodian_and_ward_postcall<0, 2>());

    class_<row>("Row")
        .def("__iter__", iterator<row>())
        .def("refs", iterator<row, return_internal_reference<1>>());
    class_<job, job_wrap, noncopyable>("Job").def("run", &job::run);
    def("run_job", [](job const &j) { return j.run(); });

    enum_<mode>("Mode").value("fast", mode::fast).value("safe", mode::safe);
}
