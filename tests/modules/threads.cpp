// Test module for Python threads that interleave: instances, overrides, lifetime links, user and
// implicit converters and pickling, with C++-side counts of the objects still alive.
#include <quorl/python.hpp>
#include <quorl/python/implicit.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/pickle_support.hpp>
#include <quorl/python/wrapper.hpp>

#include <atomic>

namespace py = quorl::python;

namespace {

// Counted under the interpreter lock; atomic only so that a fault shows as a wrong count, not as
// a data race of the counter itself.
std::atomic<long> live_nodes{0};

struct node {
    explicit node(int v = 0) : value(v) { ++live_nodes; }
    node(node const &other) : value(other.value) { ++live_nodes; }
    ~node() { --live_nodes; }
    int value;
    node &self() { return *this; }
};

struct node_pickle : py::pickle_support {
    static py::tuple getinitargs(node const &n) { return py::make_tuple(n.value); }
};

// A virtual function Python subclasses override.
struct worker {
    virtual ~worker() = default;
    virtual int compute(int x) const { return x + 1; }
};
struct worker_wrap : worker, py::wrapper<worker> {
    int compute(int x) const override {
        if (py::override o = get_override("compute"))
            return o(x);
        return worker::compute(x);
    }
};

// Temperatures: a user converter makes a celsius from any object with a celsius() method (its
// test runs Python code), and a kelvin converts implicitly from a celsius.
struct celsius {
    double degrees;
};
struct kelvin {
    kelvin(celsius const &c) : degrees(c.degrees + 273.0) {} // NOLINT: implicit on purpose
    double degrees;
};
struct celsius_from_method {
    static bool convertible(PyObject *o) {
        PyObject *r = quorl::python::compat::call_method(o, "is_celsius", nullptr);
        bool const yes = r == Py_True;
        Py_XDECREF(r);
        PyErr_Clear();
        return yes;
    }
    static celsius convert(PyObject *o) {
        py::object value(py::handle<>(quorl::python::compat::call_method(o, "celsius", nullptr)));
        return celsius{py::extract<double>(value)()};
    }
};

} // namespace

QUORL_PYTHON_MODULE(threads) {
    using namespace py;
    class_<node>("Node", init<int>())
        .def_readwrite("value", &node::value)
        .def("self", &node::self, return_internal_reference<>())
        .def_pickle(node_pickle());
    def("live_nodes", [] { return live_nodes.load(); });
    def(
        "hold", [](object, object) {}, with_custodian_and_ward<1, 2>());

    class_<worker, worker_wrap, noncopyable>("Worker").def("compute", &worker::compute);
    def("run_worker", [](worker const &w, int x) { return w.compute(x); });

    from_python_converter<celsius, celsius_from_method>();
    implicitly_convertible<celsius, kelvin>();
    def("in_kelvin", [](kelvin const &k) { return k.degrees; });
}
