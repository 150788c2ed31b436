// Test module for the call-support header layer on exposed classes: virtual functions that
// Python subclasses override (wrapper<T>), results that refer into their owner, and Python
// iterators over C++ containers.
// needs: stubs
#include <quorl/python.hpp>
#include <quorl/python/class.hpp>
#include <quorl/python/iterator.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/wrapper.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

// ---- virtual functions overridden from Python ----

struct shape {
    virtual ~shape() = default;
    virtual double area() const = 0;                     // pure
    virtual std::string name() const { return "shape"; } // with a default
    virtual int scaled(int factor) const { return factor; }
    std::string describe() const {
        return name() + ":" + std::to_string(static_cast<int>(area()));
    }
};

struct shape_wrap : shape, py::wrapper<shape> {
    double area() const override { return get_override("area")(); }
    std::string name() const override {
        if (py::override o = get_override("name"))
            return o();
        return shape::name();
    }
    int scaled(int factor) const override {
        if (py::override o = get_override("scaled"))
            return o(factor);
        return shape::scaled(factor);
    }
    // The C++ defaults, which Python reaches through super() without dispatching back.
    std::string default_name() const { return shape::name(); }
    int default_scaled(int factor) const { return shape::scaled(factor); }
};

// A shape written in C++, exposed through the same class.
struct square : shape {
    double side = 3;
    double area() const override { return side * side; }
    std::string name() const override { return "square"; }
};
square the_square;

// A C++ object that keeps a pointer to a shape and calls it later.
struct canvas {
    shape *held = nullptr;
    void set(shape &s) { held = &s; }
    shape &get() {
        if (!held)
            throw std::runtime_error("the canvas is empty");
        return *held;
    }
    double area() { return get().area(); }
    std::string describe() { return get().describe(); }
    int scaled(int factor) { return get().scaled(factor); }
};

// A virtual that a wrapped class inherits from a wrapped base: the base's method is the C++
// implementation, not an override.
struct animal {
    virtual ~animal() = default;
    virtual std::string sound() const { return "..."; }
};
struct dog : animal {
    virtual int legs() const { return 4; }
};
struct dog_wrap : dog, py::wrapper<dog> {
    std::string sound() const override {
        if (py::override o = get_override("sound"))
            return o();
        return dog::sound();
    }
    int legs() const override {
        if (py::override o = get_override("legs"))
            return o();
        return dog::legs();
    }
};

// ---- containers ----

int live_bags = 0;

struct bag {
    bag() { ++live_bags; }
    bag(bag const &other) : items(other.items) { ++live_bags; }
    ~bag() { --live_bags; }
    std::vector<int> items;
    void add(int x) { items.push_back(x); }
    std::vector<int>::iterator begin() { return items.begin(); }
    std::vector<int>::iterator end() { return items.end(); }
    // Another pair of accessors, for range().
    std::vector<int>::const_iterator first() const { return items.cbegin(); }
    std::vector<int>::const_iterator last() const { return items.cend(); }
};

struct item {
    int value = 0;
};

struct shelf {
    explicit shelf(int n) {
        for (int i = 0; i < n; ++i)
            items.push_back(item{i * 10});
        ++live_shelves;
    }
    shelf(shelf const &other) : items(other.items) { ++live_shelves; }
    ~shelf() { --live_shelves; }
    std::vector<item> items;
    std::vector<item>::iterator begin() { return items.begin(); }
    std::vector<item>::iterator end() { return items.end(); }
    item &at(std::size_t i) { return items.at(i); }
    static inline int live_shelves = 0;
};

} // namespace

QUORL_PYTHON_MODULE(callsupport_classes) {
    using namespace quorl::python;

    class_<shape, shape_wrap, noncopyable>("Shape", init<>())
        .def("area", &shape::area)
        .def("name", &shape::name)
        .def("name", &shape_wrap::default_name)
        .def("scaled", &shape::scaled)
        .def("scaled", &shape_wrap::default_scaled)
        .def("describe", &shape::describe);
    def(
        "the_square", []() -> shape & { return the_square; },
        return_value_policy<refer_to_existing_object>());
    def("area_of", [](shape const &s) { return s.area(); });
    def("describe", [](shape const &s) { return s.describe(); });
    def("describe_name", [](shape const &s) { return s.name(); });

    // C++ walking a Python iterable of shapes, calling their (possibly Python) virtuals.
    def("total_area", [](object shapes) {
        double total = 0;
        for (shape &s : stl_input_iterator<shape &>(shapes))
            total += s.area();
        return total;
    });

    class_<animal>("Animal").def("sound", &animal::sound);
    class_<dog, dog_wrap, bases<animal>, noncopyable>("Dog", init<>()).def("legs", &dog::legs);
    def("sound_of", [](animal const &a) { return a.sound(); });
    def("legs_of", [](dog const &d) { return d.legs(); });

    class_<canvas>("Canvas")
        .def("set", &canvas::set, with_custodian_and_ward<1, 2>())
        .def("get", &canvas::get, return_internal_reference<>())
        .def("area", &canvas::area)
        .def("describe", &canvas::describe)
        .def("scaled", &canvas::scaled);

    class_<bag>("Bag")
        .def("add", &bag::add)
        .def("__iter__", iterator<bag>())
        .def("values", range(&bag::first, &bag::last));
    def("live_bags", [] { return live_bags; });

    class_<item>("Item").def_readwrite("value", &item::value);
    class_<shelf>("Shelf", init<int>())
        .def("__iter__", iterator<shelf, return_internal_reference<1>>())
        .def("copies", iterator<shelf>())
        .def("at", &shelf::at, return_internal_reference<>());
    def("live_shelves", [] { return shelf::live_shelves; });
}
