// The standard-library conversion benchmark bound with this library.
#include "stl_bench.hpp"

#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

QUORL_PYTHON_MODULE(stl_quorl) {
    using namespace quorl::python;
    def("make_vector", &stl_bench::make_vector);
    def("sum_vector", &stl_bench::sum_vector);
    def("make_map", &stl_bench::make_map);
    def("map_size", &stl_bench::map_size);
    def("call_back", &stl_bench::call_back);
}
