// Pickling: refused unless a class names its pickling rules.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

struct Point {
    double x, y;
    Point(double x, double y) : x(x), y(y) {}
};

struct Counter {
    std::string name;
    int count = 0;
    explicit Counter(std::string n) : name(std::move(n)) {}
};

// A point is rebuilt from its constructor arguments.
struct point_pickle : py::pickle_support {
    static py::tuple getinitargs(Point const &p) { return py::make_tuple(p.x, p.y); }
};

// A counter from its constructor argument, then the state its constructor does not set.
struct counter_pickle : py::pickle_support {
    static py::tuple getinitargs(Counter const &c) { return py::make_tuple(c.name); }
    static py::tuple getstate(Counter const &c) { return py::make_tuple(c.count); }
    static void setstate(Counter &c, py::tuple state) { c.count = py::extract<int>(state[0]); }
};

struct Socket {};

QUORL_PYTHON_MODULE(pickling) {
    using namespace quorl::python;
    class_<Point>("Point", init<double, double>())
        .def_readonly("x", &Point::x)
        .def_readonly("y", &Point::y)
        .def_pickle(point_pickle());
    class_<Counter>("Counter", init<std::string>())
        .def_readwrite("count", &Counter::count)
        .def_pickle(counter_pickle());
    class_<Socket>("Socket");
}
