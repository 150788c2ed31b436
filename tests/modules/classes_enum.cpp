// Test module for enumerations: plain and scoped enums, aliases, unnamed values, the range of
// long.
// needs: stubs
#include <quorl/python.hpp>

#include <climits>

namespace py = quorl::python;

namespace {
// A fixed underlying type: every int is a valid value (the unnamed values of the tests).
enum color : int { red = 1, green = 2, blue = 4, crimson = 1 };
enum class shape : long { circle = 0, square = 10 };
enum extreme : long { lowest = LONG_MIN, highest = LONG_MAX, minus_one = -1, zero = 0 };

color identity_color(color c) {
    return c;
}
color make_color(int v) {
    return static_cast<color>(v);
}
int color_number(color c) {
    return static_cast<int>(c);
}
shape next_shape(shape s) {
    return s == shape::circle ? shape::square : shape::circle;
}
long extreme_number(extreme e) {
    return static_cast<long>(e);
}
extreme make_extreme(long v) {
    return static_cast<extreme>(v);
}

} // namespace

QUORL_PYTHON_MODULE(classes_enum) {
    py::enum_<color>("color", "Primary colours.")
        .value("red", red)
        .value("green", green)
        .value("blue", blue)
        .value("crimson", crimson) // an alias of red, added last
        .export_values();
    py::enum_<shape>("shape").value("circle", shape::circle).value("square", shape::square);
    py::enum_<extreme>("extreme")
        .value("lowest", lowest)
        .value("highest", highest)
        .value("minus_one", minus_one)
        .value("zero", zero);

    py::def("identity_color", &identity_color);
    py::def("make_color", &make_color);
    py::def("color_number", &color_number);
    py::def("next_shape", &next_shape);
    py::def("extreme_number", &extreme_number);
    py::def("make_extreme", &make_extreme);
}
