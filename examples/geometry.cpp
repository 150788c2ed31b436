// The example extension module: functions, a class with operators, and an enumeration.
#include <quorl/python.hpp>

#include <cmath>
#include <string>

namespace py = quorl::python;

namespace {

struct Point {
    double x = 0, y = 0;
    Point(double x, double y) : x(x), y(y) {}
    // hypot avoids overflow in the intermediate squares; the point (3, 4) gives 5.
    double norm() const { return std::hypot(x, y); }
};
Point operator+(Point const &a, Point const &b) {
    return {a.x + b.x, a.y + b.y};
}
// Serves as __repr__ with the instance as its parameter. to_string prints six decimals, so (1, 2)
// reads "Point(1.000000, 2.000000)".
std::string describe(Point const &p) {
    return "Point(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

enum class Color { red, green, blue };

int add(int a, int b) {
    return a + b;
}

} // namespace

QUORL_PYTHON_MODULE(geometry) {
    using namespace quorl::python;

    // The inner parentheses make the comma join the two names into one keyword list. With the
    // default for b, add(2) returns 3.
    def("add", &add, (arg("a"), arg("b") = 1), "Adds two integers.");
    def("greet", [](std::string const &who) { return "hello, " + who; });

    // Naming the constructor's parameters lets Python write Point(x=1, y=2). The self + self entry
    // uses the operator+ defined above.
    class_<Point>("Point", "A point in the plane.", init<double, double>((arg("x"), arg("y"))))
        .def("norm", &Point::norm, "Distance from the origin.")
        .def("__repr__", &describe)
        .def_readwrite("x", &Point::x)
        .def_readwrite("y", &Point::y)
        .def(self + self);

    enum_<Color>("Color")
        .value("red", Color::red)
        .value("green", Color::green)
        .value("blue", Color::blue)
        .export_values();
}
