// Test module for a hierarchy that names its own types (a kind field, no virtual functions):
// results come back as the class the hook names, for every kind of pointer.
#include <quorl/python.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

enum class kind { shape, circle, square, unexposed };

struct Shape {
    explicit Shape(kind k = kind::shape) : tag(k) {}
    kind tag;
    int id = 0;
};
struct Circle : Shape {
    Circle() : Shape(kind::circle) {}
    double radius = 2.5;
};
struct Extra {
    int extra = 9;
};
// Square's Shape part is not at its start: the cast must adjust the address.
struct Square : Extra, Shape {
    Square() : Shape(kind::square) {}
    double side = 3.0;
};
struct Unexposed : Shape {
    Unexposed() : Shape(kind::unexposed) {}
};

Circle the_circle;
Square the_square;

} // namespace

template <> struct quorl::python::polymorphic_type_hook<Shape> {
    static type_info type_of(Shape const &s) {
        switch (s.tag) {
        case kind::circle:
            return type_id<Circle>();
        case kind::square:
            return type_id<Square>();
        case kind::unexposed:
            return type_id<Unexposed>();
        default:
            return type_id<Shape>();
        }
    }
};

QUORL_PYTHON_MODULE(classes_type_hook) {
    using namespace py;
    class_<Shape, std::shared_ptr<Shape>>("Shape").def_readwrite("id", &Shape::id);
    class_<Circle, bases<Shape>, std::shared_ptr<Circle>>("Circle").def_readwrite("radius",
                                                                                  &Circle::radius);
    class_<Square, bases<Shape>, std::shared_ptr<Square>>("Square")
        .def_readwrite("side", &Square::side)
        .add_property("extra", [](Square const &s) { return s.extra; });

    def("shared", [](int k) -> std::shared_ptr<Shape> {
        switch (k) {
        case 1:
            return std::make_shared<Circle>();
        case 2:
            return std::make_shared<Square>();
        case 3:
            return std::make_shared<Unexposed>();
        default:
            return std::make_shared<Shape>();
        }
    });
    def(
        "borrowed",
        [](int k) -> Shape * {
            if (k == 1)
                return &the_circle;
            return &the_square;
        },
        return_value_policy<reference_existing_object>());
    def("square_side", [](Square const &s) { return s.side; });
    def("shape_id", [](Shape const &s) { return s.id; });
}
