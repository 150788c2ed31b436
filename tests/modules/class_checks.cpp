// Test module for the class checks Python code relies on: pure virtual functions reached through
// super(), classes Python cannot derive from, and the qualified names of nested classes.
// Not built for 2.7 yet, which none of its tests serve.
// needs: python3
#include <quorl/python.hpp>

namespace py = quorl::python;

namespace {

struct Shape {
    virtual ~Shape() = default;
    virtual double area() const = 0;
};
struct ShapeOverrides : Shape, py::wrapper<Shape> {
    double area() const override { return get_override("area")(); }
};
double area_of(Shape const &s) {
    return s.area();
}

struct Sealed {
    int value = 3;
};
struct Settings {};
struct UserSettings : Settings {};
struct Outer {};
struct Inner {};

} // namespace

QUORL_PYTHON_MODULE(class_checks) {
    using namespace py;
    class_<Shape, ShapeOverrides, noncopyable>("Shape", init<>())
        .def("area", pure_virtual(&Shape::area));
    def("area_of", &area_of);
    class_<Sealed>("Sealed").def_readonly("value", &Sealed::value).final();
    class_<Settings>("Settings").add_static_property("version", [] { return 1; });
    class_<UserSettings, bases<Settings>>("UserSettings").add_static_property("version", [] {
        return 2;
    });
    class_<Outer> outer("Outer");
    {
        scope inside(outer);
        class_<Inner>("Inner");
    }
}
