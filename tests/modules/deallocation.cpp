// Test module for instance deallocation that runs code: C++ destructors that call virtual
// functions Python may override, held objects that release Python objects, and counts of the
// C++ objects still alive.
#include <quorl/python.hpp>
#include <quorl/python/wrapper.hpp>

namespace py = quorl::python;

namespace {

long live_closers = 0;
long default_closes = 0;

struct closer {
    closer() { ++live_closers; }
    virtual ~closer() { --live_closers; }
    virtual void close() { ++default_closes; }
    int value() const { return 7; }
};

// Looks up the Python override of close(), from its destructor too.
struct closer_wrap : closer, py::wrapper<closer> {
    void close() override {
        if (py::override o = get_override("close"))
            o();
        else
            closer::close();
    }
    ~closer_wrap() override { close(); }
};

long live_keepers = 0;

// Owns a Python object and releases it when destroyed, so Python code (a __del__, a weak
// reference's callback) runs while the instance holding it is deallocated.
struct keeper {
    keeper() { ++live_keepers; }
    keeper(keeper const &other) : payload(other.payload) { ++live_keepers; }
    ~keeper() { --live_keepers; }
    py::object payload;
};

// A value with nothing to release: its instances are destroyed without running any code.
struct plain {
    explicit plain(double v) : value(v) {}
    double value;
};

void close_it(closer &c) {
    c.close();
}

} // namespace

QUORL_PYTHON_MODULE(deallocation) {
    using namespace py;
    class_<closer, closer_wrap, noncopyable>("Closer")
        .def("close", &closer::close)
        .def("value", &closer::value);
    def("close_it", &close_it);
    def("live_closers", [] { return live_closers; });
    def("default_closes", [] { return default_closes; });

    class_<keeper>("Keeper").def("keep", [](keeper &k, object payload) { k.payload = payload; });
    def("live_keepers", [] { return live_keepers; });

    class_<plain>("Plain", init<double>()).def_readwrite("value", &plain::value);
}
