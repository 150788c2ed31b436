// Test module for class_<T>: constructors, holders, methods, data members, properties, static
// members, operators, refusal of construction, and lifetimes counted in C++.
// needs: stubs
#include <quorl/python.hpp>

#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

// Counts constructions (of any kind) and destructions of every live object.
struct counts {
    static inline long constructed = 0;
    static inline long destroyed = 0;
};

struct counted {
    int value;
    explicit counted(int v = 0) : value(v) { ++counts::constructed; }
    counted(counted const &other) : value(other.value) { ++counts::constructed; }
    ~counted() { ++counts::destroyed; }
    int get() const { return value; }
    void set(int v) { value = v; }
};

struct point {
    double x, y;
    point(double x_, double y_) : x(x_), y(y_) {}
    double norm() const { return std::hypot(x, y); }
    void scale(double f) {
        x *= f;
        y *= f;
    }
    static inline int made = 0;
};
point operator+(point const &a, point const &b) {
    return {a.x + b.x, a.y + b.y};
}
point operator-(point const &a, point const &b) {
    return {a.x - b.x, a.y - b.y};
}
point operator*(point const &a, double f) {
    return {a.x * f, a.y * f};
}
point operator*(double f, point const &a) {
    return {a.x * f, a.y * f};
}
point operator-(point const &a) {
    return {-a.x, -a.y};
}
bool operator==(point const &a, point const &b) {
    return a.x == b.x && a.y == b.y;
}
bool operator<(point const &a, point const &b) {
    return a.norm() < b.norm();
}
std::ostream &operator<<(std::ostream &os, point const &p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

double dot(point const &a, point const &b) {
    return a.x * b.x + a.y * b.y;
}
point origin() {
    return {0, 0};
}
double distance(point const &p) {
    return p.norm();
}
double get_y(point const &p) {
    return p.y;
}
void set_y(point &p, double y) {
    p.y = y;
}

// Held by unique_ptr, shared_ptr and a non-owning pointer.
struct unique_thing : counted {
    using counted::counted;
};
struct shared_thing : counted {
    using counted::counted;
};
struct borrowed_thing {
    int id;
};
borrowed_thing global_thing{42};

std::shared_ptr<shared_thing> make_shared_thing(int v) {
    return std::make_shared<shared_thing>(v);
}
long shared_use_count(std::shared_ptr<shared_thing> const &p) {
    return p.use_count();
}
int shared_value(std::shared_ptr<shared_thing> p) {
    return p ? p->value : -1;
}
int unique_value(unique_thing const &t) {
    return t.value;
}

// Cannot be copied; constructed only from C++.
struct sealed {
    sealed() = default;
    sealed(sealed const &) = delete;
    int answer() const { return 42; }
};
sealed the_sealed;

struct throws_in_constructor {
    explicit throws_in_constructor(int v) : guard(v) {
        if (v < 0)
            throw std::invalid_argument("negative");
    }
    counted guard;
};

struct nested {
    enum side { left, right };
    int level = 1;
};

// Exposed as shape, but every object made from Python is a shape_held.
struct shape {
    virtual ~shape() = default;
    virtual double area() const { return 0.0; }
};
struct shape_held : shape {
    double area() const override { return 1.0; }
};
double area_of(shape const &s) {
    return s.area();
}

// Exposed once at import and again by _expose_reexposed(), the second time held as a derived type
// that places the C++ object further into its holder: conversions must follow the newer holder.
struct reexposed {
    virtual ~reexposed() = default;
    int value = 1;
};
struct leading_part {
    virtual ~leading_part() = default;
    char bytes[24] = {};
};
struct reexposed_held : leading_part, reexposed {};

// A member of an exposed class type, read as a copy or as a reference into its owner.
struct inner {
    int value = 1;
};
struct outer {
    inner part;
    inner copy_part;
};

counted make_counted(int v) {
    return counted(v);
}
int counted_value(counted const &c) {
    return c.value;
}

} // namespace

QUORL_PYTHON_MODULE(classes_basic) {
    using namespace py;

    class_<counted>("counted", "An object that counts.", init<int>())
        .def(init<>())
        .def("get", &counted::get)
        .def("set", &counted::set)
        .def_readwrite("value", &counted::value);
    def("make_counted", &make_counted);
    def("counted_value", &counted_value);
    def("counts", [] { return counts::constructed * 1000000 + counts::destroyed; });

    class_<point>("point", "A point in the plane.",
                  init<double, double>((arg("x"), arg("y") = 0.0)))
        .def("norm", &point::norm, "Distance from the origin.")
        .def("scale", &point::scale)
        .def("dot", &dot)
        .def("swapped", [](point const &p) { return point(p.y, p.x); })
        .def_readwrite("x", &point::x)
        .def_readonly("y_read_only", &point::y)
        .add_property("y", &get_y, &set_y)
        .add_property("length", &point::norm, "The norm.")
        .add_static_property(
            "made", [] { return point::made; }, [](int v) { point::made = v; })
        .add_static_property("dimensions", [] { return 2; })
        .def("origin", &origin)
        .staticmethod("origin")
        .setattr("kind", "plane")
        .def(self + self)
        .def(self - self)
        .def(self * other<double>())
        .def(other<double>() * self)
        .def(-self)
        .def(self == self)
        .def(self < self)
        .def(str(self))
        .def(self_ns::str(self));
    def("origin", &origin);
    def("distance", &distance);

    class_<unique_thing, std::unique_ptr<unique_thing>>("unique_thing", init<int>())
        .def("get", &unique_thing::get);
    def("unique_value", &unique_value);

    class_<shared_thing, std::shared_ptr<shared_thing>>("shared_thing", init<int>())
        .def("get", &shared_thing::get);
    def("make_shared_thing", &make_shared_thing);
    def("shared_use_count", &shared_use_count);
    def("shared_value", &shared_value);

    class_<borrowed_thing, borrowed_thing *>("borrowed_thing", no_init)
        .def_readonly("id", &borrowed_thing::id);

    class_<sealed, noncopyable>("sealed", "Not constructible from Python.", no_init)
        .def("answer", &sealed::answer);

    class_<throws_in_constructor>("throws_in_constructor", init<int>());

    class_<inner>("inner").def_readwrite("value", &inner::value);
    class_<outer>("outer")
        .def_readonly("part", &outer::part, return_internal_reference<>(), "The part itself.")
        .def_readwrite("copy_part", &outer::copy_part, return_value_policy<return_by_value>(),
                       "A copy of the part.");

    class_<shape, shape_held>("shape").def("area", &shape::area);
    def("area_of", &area_of);

    class_<reexposed>("reexposed");
    def("reexposed_value", [](reexposed const &r) { return r.value; });
    def("set_reexposed", [](reexposed &r, int v) { r.value = v; });
    def("held_value", [](reexposed_held const &h) { return h.value; });
    object here = scope();
    def("_expose_reexposed", [here] {
        scope within(here);
        return object(class_<reexposed, reexposed_held>("reexposed_again"));
    });

    // Objects C++ owns, reached from Python without a copy.
    def("the_global",
        [] { return object(handle<>(objects::make_pointer_instance(&global_thing))); });
    def("the_sealed",
        [] { return object(handle<>(objects::make_pointer_instance(&the_sealed))); });

    {
        // A class and an enumeration nested in a class.
        // (A temporary scope() guard inside this declaration would restore the module scope
        // when it dies at the end of the statement, so the class is fetched first.)
        object point_class = scope().attr("point");
        scope in_point(point_class);
        class_<nested>("nested").def_readwrite("level", &nested::level);
        enum_<nested::side>("side")
            .value("left", nested::left)
            .value("right", nested::right)
            .export_values();
    }
}
