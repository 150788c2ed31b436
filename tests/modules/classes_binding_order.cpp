// Test module for the order of bindings under one name in a class: each class binds "w" twice,
// in one of the orders a class statement could assign it.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {

// One C++ type per class: a C++ type is exposed once.
template <int N> struct item {
    item() = default;
    explicit item(int v) : value(v) {}
    item(int a, int b) : value(a + b) {}
    int value = 7;
    int twice(int x) const { return 2 * x; }
    std::string echo(std::string const &s) const { return s + "!"; }
    int get() const { return value; }
    void set(int v) { value = v; }
    static int triple(int x) { return 3 * x; }
};

template <int N> py::class_<item<N>> exposed(char const *name) {
    return py::class_<item<N>>(name);
}

} // namespace

QUORL_PYTHON_MODULE(classes_binding_order) {
    using i0 = item<0>;
    exposed<0>("MethodThenProperty").def("w", &i0::twice).add_property("w", &i0::get);
    using i1 = item<1>;
    exposed<1>("PropertyThenMethod").add_property("w", &i1::get).def("w", &i1::twice);
    using i2 = item<2>;
    exposed<2>("MethodThenMethod").def("w", &i2::twice).def("w", &i2::echo);
    using i3 = item<3>;
    exposed<3>("MethodThenReadwrite").def("w", &i3::twice).def_readwrite("w", &i3::value);
    using i4 = item<4>;
    exposed<4>("ReadonlyThenMethod").def_readonly("w", &i4::value).def("w", &i4::twice);
    using i5 = item<5>;
    exposed<5>("PropertyThenProperty")
        .add_property("w", &i5::twice)
        .add_property("w", &i5::get, &i5::set);
    using i6 = item<6>;
    exposed<6>("StaticThenProperty")
        .def("w", &i6::triple)
        .staticmethod("w")
        .add_property("w", &i6::get);
    using i7 = item<7>;
    exposed<7>("PropertyThenStatic")
        .add_property("w", &i7::get)
        .def("w", &i7::triple)
        .staticmethod("w");
    using i8 = item<8>;
    exposed<8>("MethodThenStaticProperty")
        .def("w", &i8::twice)
        .add_static_property(
            "w", +[] { return 11; });
    // Constructors bound with extras, the docstring as a literal; one init object bound twice.
    using i10 = item<10>;
    py::init<int> documented((py::arg("value")), "Makes an item of the given value.");
    py::init<int> copied = documented;
    exposed<10>("Documented")
        .def(copied)
        .def(py::init<int, int>("Two values."))
        .def_readonly("value", &i10::value);
    // Lambdas with captures as methods: plain data (stored in the compact caller) and a mutable
    // one whose state lasts from call to call.
    using i11 = item<11>;
    int const offset = 5;
    exposed<11>("Captures")
        .def("add", [offset](i11 const &self, int x) { return self.value + x + offset; })
        .def("count", [n = 0](i11 const &) mutable { return ++n; });
    // A method bound after the name became a static method is refused (RuntimeError).
    py::def("bind_method_after_static", [] {
        using i9 = item<9>;
        exposed<9>("StaticThenMethod")
            .def("w", &i9::triple)
            .staticmethod("w")
            .def("w", &i9::twice);
    });
}
