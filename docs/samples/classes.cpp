// Classes, inheritance and casts: bases, virtual functions, most-derived results, static methods.
#include <quorl/python.hpp>

#include <memory>
#include <string>

// Calls made through Shape reach Circle's code: describe takes a base reference and make_shape
// returns a Circle behind a base pointer, so both depend on the virtual members here.
struct Shape {
    // Must stay virtual: the unique_ptr<Shape> from make_shape deletes a Circle through its base.
    virtual ~Shape() = default;
    virtual std::string name() const { return "shape"; }
    double scale = 1.0;
};

struct Circle : Shape {
    double radius;
    explicit Circle(double r) : radius(r) {}
    std::string name() const override { return "circle"; }
};

std::string describe(Shape const &s) {
    return "a " + s.name();
}
std::unique_ptr<Shape> make_shape(double r) {
    return std::make_unique<Circle>(r);
}
int shape_count() {
    return 2;
}

QUORL_PYTHON_MODULE(classes) {
    using namespace quorl::python;
    class_<Shape>("Shape", "Something with a name.")
        .def("name", &Shape::name)
        .def_readwrite("scale", &Shape::scale)
        .def("count", &shape_count)
        .staticmethod("count");
    // Shape is registered first, since bases<Shape> builds on it.
    class_<Circle, bases<Shape>>("Circle", init<double>(arg("radius")))
        .def_readonly("radius", &Circle::radius);
    def("describe", &describe);
    def("make_shape", &make_shape);
}
