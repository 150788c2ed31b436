// Test module for enumerations: plain and scoped enums, aliases, unnamed values, the range of
// long.
// needs: stubs
#include <quorl/python.hpp>

#include <climits>
#include <cstdlib>
#include <string>

namespace py = quorl::python;

namespace {
// A fixed underlying type: every int is a valid value (the unnamed values of the tests).
enum color : int { red = 1, green = 2, blue = 4, crimson = 1 };
enum class shape : long { circle = 0, square = 10 };
enum extreme : long { lowest = LONG_MIN, highest = LONG_MAX, minus_one = -1, zero = 0 };
// Narrow underlying types: their values convert, print and pickle as those of wider ones.
enum class answer : bool { no = false, yes = true };
enum class letter : char { a = 'a', z = 'z', nul = 0 };
enum class tone : unsigned char { low = 1, high = 255 };
// Bound only by the refused registrations below, one per process.
enum class spare { one, two };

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
answer negate(answer a) {
    return a == answer::yes ? answer::no : answer::yes;
}
letter next_letter(letter l) {
    return static_cast<letter>(static_cast<char>(l) + 1);
}
int tone_number(tone t) {
    return static_cast<int>(t);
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

    py::enum_<answer>("answer").value("no", answer::no).value("yes", answer::yes);
    py::enum_<letter>("letter")
        .value("a", letter::a)
        .value("z", letter::z)
        .value("nul", letter::nul);
    py::enum_<tone>("tone").value("low", tone::low).value("high", tone::high);

    // Each of these raises when the module is imported with its name in QUORL_TEST_REFUSE.
    if (char const *refused = std::getenv("QUORL_TEST_REFUSE")) {
        std::string const which = refused;
        if (which == "duplicate_value_name")
            py::enum_<spare>("spare").value("one", spare::one).value("one", spare::two);
        else if (which == "class_attribute_name")
            py::enum_<spare>("spare").value("values", spare::one);
        else if (which == "value_named_value")
            py::enum_<spare>("spare").value("value", spare::one);
    }

    py::def("negate", &negate);
    py::def("next_letter", &next_letter);
    py::def("tone_number", &tone_number);
    py::def("identity_color", &identity_color);
    py::def("make_color", &make_color);
    py::def("color_number", &color_number);
    py::def("next_shape", &next_shape);
    py::def("extreme_number", &extreme_number);
    py::def("make_extreme", &make_extreme);
}
