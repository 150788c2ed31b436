// The first module: a function with keywords and a default, and a class with a constructor, a
// method and a read-write attribute.
#include <quorl/python.hpp>

#include <cmath>

struct Point {
    double x = 0, y = 0;
    Point(double x, double y) : x(x), y(y) {}
    double norm() const { return std::hypot(x, y); }
};

int add(int a, int b) {
    return a + b;
}

QUORL_PYTHON_MODULE(geometry) {
    using namespace quorl::python;
    def("add", &add, (arg("a"), arg("b") = 1), "Adds two integers.");
    class_<Point>("Point", "A point in the plane.", init<double, double>((arg("x"), arg("y"))))
        .def("norm", &Point::norm)
        .def_readwrite("x", &Point::x);
}
