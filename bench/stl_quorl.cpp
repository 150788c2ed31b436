// The standard-library conversion benchmark bound with this library.
#include "stl_bench.hpp"

#include <quorl/python.hpp>
#include <quorl/python/native_enum.hpp>
#include <quorl/python/stl.hpp>

namespace {

// Calls a Python callable from C++: its exception comes back through the C++ call.
int call_python(quorl::python::object f) {
    return quorl::python::extract<int>(f());
}

} // namespace

QUORL_PYTHON_MODULE(stl_quorl) {
    using namespace quorl::python;
    def("make_vector", &stl_bench::make_vector);
    def("sum_vector", &stl_bench::sum_vector);
    def("make_map", &stl_bench::make_map);
    def("map_size", &stl_bench::map_size);
    def("call_back", &stl_bench::call_back);
    def("round_trip", &stl_bench::round_trip);
    native_enum<stl_bench::colour>("Colour", "enum.IntEnum")
        .value("red", stl_bench::colour::red)
        .value("green", stl_bench::colour::green)
        .value("blue", stl_bench::colour::blue)
        .finalize();
    def("colour_number", &stl_bench::colour_number);
    def("colour_of", &stl_bench::colour_of);
    register_exception<stl_bench::custom_error>("CustomError", PyExc_RuntimeError);
    def("throw_custom", &stl_bench::throw_custom);
    def("call_python", &call_python);
}
