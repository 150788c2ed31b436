// The call-support benchmark bound with pybind11, for comparison.
#include "callsupport_bench.hpp"

#include <pybind11/pybind11.h>

namespace py = pybind11;
using namespace callsupport_bench;

namespace {
// C++ calls to value land here: the macro looks for a Python method named "value" and calls
// base::value when there is none.
struct base_trampoline : base {
    int value(int x) const override { PYBIND11_OVERRIDE(int, base, value, x); }
};
} // namespace

PYBIND11_MODULE(callsupport_pybind, m) {
    py::class_<base, base_trampoline>(m, "Base").def(py::init<>()).def("value", &base::value);
    m.def("call_many", &call_many);
    py::class_<bag>(m, "Bag")
        .def(py::init<int>())
        .def(
            "__iter__", [](bag &b) { return py::make_iterator(b.begin(), b.end()); },
            py::keep_alive<0, 1>());
    m.def("sum_list", [](py::object items) {
        long total = 0;
        for (py::handle h : items)
            total += h.cast<long>();
        return total;
    });
}
