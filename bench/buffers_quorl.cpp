// The array benchmark bound with this library: an ndarray parameter and an ndarray result.
#include <quorl/python.hpp>
#include <quorl/python/buffer.hpp>

#include "buffers_bench.hpp"

namespace py = quorl::python;

QUORL_PYTHON_MODULE(buffers_quorl) {
    py::def("total", [](py::ndarray<double const, py::ndim<1>, py::c_contiguous> a) {
        return buffers_bench::sum(a.data(), a.size());
    });
    py::def("ramp", [](std::size_t n) { return py::ndarray<double>(buffers_bench::ramp(n)); });
}
