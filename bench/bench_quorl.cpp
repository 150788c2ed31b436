// The benchmark functions bound with Quorl Python.
#include <quorl/python.hpp>

#include "bench_functions.hpp"

QUORL_PYTHON_MODULE(bench_quorl) {
    using namespace quorl::python;
    def("f0", &bench::f0);
    def("add", &bench::add);
    def("scale", &bench::scale);
    def("kw", &bench::kw, (arg("a"), arg("b") = 2, arg("c") = 3));
    def("concat", &bench::concat);
    // The newest overload is tried first: over_int, bound first, is tried last.
    def("over", &bench::over_int);
    def("over", &bench::over_pair);
    def("over", &bench::over_cstr);
    def("over", &bench::over_wstr);
    def("over", &bench::over_str);
}
