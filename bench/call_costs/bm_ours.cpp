// (f) Quorl Python binding of core.hpp, written from the project's README.
#include <quorl/python.hpp>

#include <string>

#include "core.hpp"

using namespace bench;

QUORL_PYTHON_MODULE(bm_ours) {
    using namespace quorl::python;

    class_<Point>("Point", init<double, double>())
        .def("norm", &Point::norm)
        .def_readwrite("x", &Point::x)
        .def_readwrite("y", &Point::y);
    class_<Derived, bases<Point>>("Derived", init<double, double>());

    def("f0", &f0);
    def("add", &add);
    def("scale", &scale);
    def("kw", &kw, (arg("a"), arg("b") = 2, arg("c") = 3));
    def("concat", &concat);
    def("dist", &dist);
    def("origin", &origin);

    // Overloads are tried newest first: bind the int overload first and the rest
    // in reverse, so that trial order is the table's (double/string, ..., int).
    def("g", static_cast<int (*)(int)>(&g));
    def("g", static_cast<int (*)(int, int)>(&g));
    def("g", static_cast<int (*)(Point const &)>(&g));
    def("g", static_cast<int (*)(std::string const &)>(&g));
    def("g", static_cast<int (*)(double)>(&g));

    def("h", static_cast<int (*)(int)>(&h));
    def("h", static_cast<int (*)(int, int)>(&h));
    def("h", static_cast<int (*)(Derived const &)>(&h));
    def("h", static_cast<int (*)(Point const &)>(&h));
    def("h", static_cast<int (*)(std::string const &)>(&h));
}
