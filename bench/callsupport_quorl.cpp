// The call-support benchmark bound with this library.
#include "callsupport_bench.hpp"

#include <quorl/python.hpp>

namespace {
using namespace callsupport_bench;
namespace py = quorl::python;

// Routes virtual calls from C++ to a Python override when get_override finds one, and to the C++
// body otherwise.
struct base_wrap : base, py::wrapper<base> {
    int value(int x) const override {
        if (py::override o = get_override("value"))
            return o(x);
        return base::value(x);
    }
    // The qualified call skips virtual dispatch, so a Python override that calls the base method
    // reaches the C++ body instead of coming back to itself.
    int default_value(int x) const { return base::value(x); }
};
} // namespace

QUORL_PYTHON_MODULE(callsupport_quorl) {
    using namespace quorl::python;
    class_<base, base_wrap, noncopyable>("Base", init<>())
        .def("value", &base::value)
        .def("value", &base_wrap::default_value);
    def("call_many", &call_many);
    class_<bag>("Bag", init<int>()).def("__iter__", iterator<bag>());
    def("sum_list", [](object items) {
        long total = 0;
        for (long x : stl_input_iterator<long>(items))
            total += x;
        return total;
    });
}
