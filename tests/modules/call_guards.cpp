// Test module for call_guard<G...>(): guards constructed in order around the C++ call and
// destroyed in reverse, also when the call or a guard throws, on functions, methods, overloads
// and together with release_gil().
#include <quorl/python.hpp>
#include <quorl/python/gil.hpp>

#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

std::string events;
bool fail_next_guard = false;

template <char Name> struct recorder {
    recorder() {
        if (fail_next_guard) {
            fail_next_guard = false;
            throw std::runtime_error(std::string("guard ") + Name + " failed");
        }
        events += '+';
        events += Name;
    }
    ~recorder() {
        events += '-';
        events += Name;
    }
};
using a_guard = recorder<'a'>;
using b_guard = recorder<'b'>;

// Whether the calling thread holds the GIL while the guarded call runs.
struct gil_probe {
    gil_probe() { events += py::detail::thread_holds_gil() ? "[gil]" : "[nogil]"; }
};

int add(int x, int y) {
    events += "call";
    return x + y;
}

struct counter {
    int value = 0;
    int bump(int by) {
        events += "bump";
        return value += by;
    }
};

} // namespace

QUORL_PYTHON_MODULE(call_guards) {
    using namespace py;
    def("events", [] {
        std::string e = events;
        events.clear();
        return e;
    });
    def("fail_next_guard", [] { fail_next_guard = true; });
    def("add", &add, call_guard<a_guard, b_guard>());
    def("add_doc", &add, (arg("x"), arg("y") = 2), "Adds.", call_guard<a_guard>());
    def(
        "throws",
        [] {
            events += "call";
            throw std::invalid_argument("from the call");
        },
        call_guard<a_guard, b_guard>());
    def(
        "unlocked", [](int x) { return x; }, call_guard<gil_probe, a_guard>(), release_gil());
    def(
        "guard_released", [](int x) { return x; }, call_guard<a_guard, gil_scoped_release>());
    def("overloaded", overloads<int(int, int), 1>([](int x, int y = 0) { return add(x, y); }),
        call_guard<b_guard>());
    class_<counter>("counter").def("bump", &counter::bump, call_guard<a_guard>());
}
