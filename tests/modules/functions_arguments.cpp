// Test module for argument conversion at the edges of the built-in rules: integer ranges, floating
// point from ints, text that does not encode, null pointers, values a converter builds, overloads
// refused in stage 1 while stage 2 would raise, and the registry deciding again once a module adds
// a converter for a built-in type.
// Not built for 2.7, which none of its tests serve (their expectations are Python 3's).
// needs: python3
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {

struct point {
    double x = 0;
};

// A Python object that converts to a point by value (built by the converter, not found).
struct point_from_tuple {
    static bool convertible(PyObject *o) { return PyTuple_Check(o) && PyTuple_GET_SIZE(o) == 1; }
    static point convert(PyObject *o) {
        point p;
        p.x = PyFloat_AsDouble(PyTuple_GET_ITEM(o, 0));
        if (p.x == -1.0 && PyErr_Occurred())
            py::throw_error_already_set();
        return p;
    }
};

// Makes `Seven()` objects convert to the int 7, after the built-in converter.
struct int_from_seven {
    static bool convertible(PyObject *o) { return std::string(Py_TYPE(o)->tp_name) == "Seven"; }
    static int convert(PyObject *) { return 7; }
};

// Values larger than a call's own storage holds for five of them.
struct block {
    double v[25] = {};
};

// Larger than a call's storage takes by entry: converted by its own converter, whose stage 1
// runs again when the call converts it.
struct large {
    double v[40] = {};
};
// Accepts every other time it is asked, so it changes its answer between the overload's choice
// and the call.
struct large_every_other_time {
    static bool convertible(PyObject *) {
        static unsigned asked = 0;
        return ++asked % 2 == 1;
    }
    static large convert(PyObject *) { return large{}; }
};

template <class T> T same(T v) {
    return v;
}

// One parameter of type T through every calling path: a function (positional and by keyword),
// a method, __init__, and an overload tried before one that takes anything.
template <class T> struct kind_holder {
    explicit kind_holder(T v) : value(v) {}
    T value;
};
template <class T> void bind_kind(char const *function, char const *cls, char const *overloaded) {
    py::def(function, &same<T>, py::arg("v"));
    py::class_<kind_holder<T>>(cls, py::init<T>(py::arg("v")))
        .def(
            "same", [](kind_holder<T> const &, T v) { return v; }, py::arg("v"))
        .def_readonly("value", &kind_holder<T>::value);
    py::def(overloaded, [](py::object const &) { return py::object(py::str("other")); });
    py::def(overloaded, [](T v) { return py::object(v); });
}

} // namespace

QUORL_PYTHON_MODULE(functions_arguments) {
    py::class_<point>("point").def_readwrite("x", &point::x);
    py::from_python_converter<point, point_from_tuple>();

    py::def("schar", &same<signed char>);
    py::def("uchar", &same<unsigned char>);
    py::def("short_", &same<short>);
    py::def("uint", &same<unsigned int>);
    py::def("long_", &same<long>);
    py::def("ulong", &same<unsigned long>);
    py::def("llong", &same<long long>);
    py::def("ullong", &same<unsigned long long>);
    py::def("float_", &same<float>);
    py::def("double_", &same<double>);
    py::def("ldouble", &same<long double>);
    py::def("text", &same<std::string>);
    py::def("x_of", [](point const &p) { return p.x; });
    py::def("x_of_ptr", [](point const *p) { return p ? p->x : -1.0; });
    py::def("scale", [](point &p, double f) { p.x *= f; });
    py::def("raw", [](PyObject *o, int n) { return Py_REFCNT(o) > 0 ? n : -n; });
    py::class_<block>("block").def("set", [](block &b, double x) { b.v[24] = x; });
    py::def("sum_blocks", [](block const &a, block const &b, block const &c, block const &d,
                             block e) { return a.v[24] + b.v[24] + c.v[24] + d.v[24] + e.v[24]; });

    // Tried newest first: the typed overload, then the one taking anything.
    py::def("pick", [](py::object const &, py::object const &) { return std::string("any"); });
    py::def("pick", [](int, std::string const &) { return std::string("int, str"); });
    py::def("pick", [](int, int) { return std::string("int, int"); });

    py::def("add_int_from_seven",
            [] { py::from_python_converter<int, int_from_seven>(py::converter_order::back); });
    py::def("add", [](int a, int b) { return a + b; });

    py::from_python_converter<large, large_every_other_time>();
    py::def("take_large", [](large const &) { return 1; });

    bind_kind<int>("kind_int", "KindInt", "over_int");
    bind_kind<unsigned char>("kind_uchar", "KindUchar", "over_uchar");
    bind_kind<double>("kind_double", "KindDouble", "over_double");
    bind_kind<float>("kind_float", "KindFloat", "over_float");
    bind_kind<std::string>("kind_text", "KindText", "over_text");
}
