// A module translation unit over the common header layer, compiled under the limited C API: it
// compiles only if no public header reads a CPython object layout or a private C API name.
#include <quorl/python.hpp>
#include <quorl/python/array.hpp>
#include <quorl/python/buffer.hpp>
#include <quorl/python/dlpack.hpp>
#include <quorl/python/stl.hpp>
#include <quorl/python/stl_bind.hpp>
#include <quorl/python/wrapper.hpp>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#ifndef Py_LIMITED_API
#error "this translation unit checks the headers under the limited API"
#endif

namespace py = quorl::python;

namespace {

struct point {
    double x = 0, y = 0;
    point() = default;
    point(double x_, double y_) : x(x_), y(y_) {}
    // The sum of squares without a root: (3, 4) gives 25.
    double norm() const { return x * x + y * y; }
    double get_x() const { return x; }
    void set_x(double v) { x = v; }
};

// Abstract through name(), while area() has a default, so the wrapper below needs both ways of
// handling an override.
struct figure {
    virtual ~figure() = default;
    virtual double area() const { return 0; }
    virtual std::string name() const = 0;
};
struct figure_wrap : figure, py::wrapper<figure> {
    double area() const override {
        // The override tests false when Python defines no area. The fallback names figure::area
        // explicitly, since a plain virtual call would come back here without end.
        if (py::override o = get_override("area"))
            return o();
        return figure::area();
    }
    // There is no base body to fall back on, so a Python subclass has to supply name.
    std::string name() const override { return get_override("name")(); }
};

struct grid {
    // Six values, matching the 2 by 3 shape given to the buffer; change both together.
    std::vector<double> values = std::vector<double>(6);
};

enum class colour { red, green };

int add(int a, int b) {
    return a + b;
}
double scale(double x) {
    return 2 * x;
}
std::string concat(std::string const &s) {
    return s + s;
}
// Taking and returning by value makes one call use the conversion in both directions, as do the
// three functions below.
std::vector<int> numbers(std::vector<int> v) {
    return v;
}
std::map<std::string, double> weights(std::map<std::string, double> m) {
    return m;
}
std::optional<std::tuple<int, std::string>> maybe(std::optional<std::tuple<int, std::string>> t) {
    return t;
}
std::array<double, 3> triple(std::array<double, 3> a) {
    return a;
}
int apply(std::function<int(int)> const &f) {
    return f(3);
}
// Wrapping the first item makes each + a Python addition on objects: (1,), [2] and {"k": 3} give
// 6.
py::object first_item(py::tuple const &t, py::list const &l, py::dict const &d) {
    return py::object(t[0]) + l[0] + d["k"];
}

} // namespace

QUORL_PYTHON_MODULE(limited_header_layer) {
    using namespace quorl::python;
    // b may be left out, so add(1) gives 3.
    def("add", add, (arg("a"), arg("b") = 2));
    def("scale", scale);
    def("concat", concat);
    def("numbers", numbers);
    def("weights", weights);
    def("maybe", maybe);
    def("triple", triple);
    def("apply", apply);
    def("first_item", first_item);
    // x goes through a getter and setter and y straight to the member, so both kinds of attribute
    // are compiled.
    class_<point>("Point", init<double, double>())
        .def(init<>())
        .def("norm", &point::norm)
        .def_readwrite("y", &point::y)
        .add_property("x", &point::get_x, &point::set_x);
    // Held as figure_wrap so that calls through figure's virtual functions reach Python overrides.
    class_<figure_wrap, noncopyable>("Shape")
        .def("area", &figure::area)
        .def("name", &figure::name);
    // The buffer points into the vector's own storage, so the values must not be reallocated while
    // a view is in use.
    class_<grid>("Grid").def_buffer([](grid &g) {
        return buffer_info(g.values.data(), {std::size_t(2), std::size_t(3)});
    });
    enum_<colour>("Colour").value("red", colour::red).value("green", colour::green);
    bind_vector<std::vector<point>>("Points");
}
