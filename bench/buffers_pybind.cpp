// The array benchmark bound with pybind11: array_t in, array_t over a capsule-owned vector out.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "buffers_bench.hpp"

#include <vector>

namespace pb = pybind11;

PYBIND11_MODULE(buffers_pybind, m) {
    m.def("total", [](pb::array_t<double, pb::array::c_style> a) {
        return buffers_bench::sum(a.data(), static_cast<std::size_t>(a.size()));
    });
    m.def("ramp", [](std::size_t n) {
        auto *v = new std::vector<double>(buffers_bench::ramp(n));
        pb::capsule owner(v, [](void *p) { delete static_cast<std::vector<double> *>(p); });
        return pb::array_t<double>(static_cast<pb::ssize_t>(v->size()), v->data(), owner);
    });
}
