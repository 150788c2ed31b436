// Keywords, defaults and Python's parameter kinds.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

// Plain C++ functions get their Python calling rules from the keyword lists in the module body,
// not from their own signatures.
double scale(double x, double factor) {
    return x * factor;
}
// With c left at its default, kinds(1, b=2) gives "1 2 3".
std::string kinds(int a, int b, int c) {
    return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}
py::tuple collect(int first, py::star_args rest, py::star_kwargs options) {
    return py::make_tuple(first, rest, options);
}

QUORL_PYTHON_MODULE(keywords) {
    using namespace quorl::python;
    // Only factor has a default, so scale(3) returns 6.0.
    def("scale", &scale, (arg("x"), arg("factor") = 2.0));
    // kinds(a, /, b, *, c=3)
    def("kinds", &kinds, (arg("a"), pos_only(), arg("b"), kw_only(), arg("c") = 3));
    // collect(first, *rest, **options)
    def("collect", &collect, arg("first"));
}
