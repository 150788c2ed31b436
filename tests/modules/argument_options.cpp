// Test module for per-argument options: arg("x").noconvert() (only the parameter's own Python
// type) and arg("x").none(false) (None refused), alone, together, by keyword and in overloads.
// Not built for 2.7: its tests use Python 3's notes and pytest.
// needs: python3
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <optional>
#include <string>

namespace py = quorl::python;

namespace {

struct celsius {
    explicit celsius(double d) : degrees(d) {}
    double degrees;
};
struct kelvin {
    double degrees;
    kelvin(celsius c) : degrees(c.degrees + 273.15) {} // NOLINT: implicit on purpose
};

} // namespace

QUORL_PYTHON_MODULE(argument_options) {
    using namespace py;
    class_<celsius>("Celsius", init<double>());
    class_<kelvin>("Kelvin", init<celsius>()).def_readonly("degrees", &kelvin::degrees);
    implicitly_convertible<celsius, kelvin>();

    def(
        "half", [](double x) { return x / 2; }, arg("x").noconvert());
    def(
        "half_any", [](double x) { return x / 2; }, arg("x"));
    def(
        "count", [](int n) { return n; }, arg("n").noconvert(false)); // the default, stated
    def(
        "degrees", [](kelvin const &k) { return k.degrees; }, arg("k").noconvert());
    def(
        "degrees_any", [](kelvin const &k) { return k.degrees; }, arg("k"));
    def(
        "text", [](std::string const &s) { return s; }, arg("s").noconvert());
    def(
        "scaled_any", [](double x, double k) { return x * k; }, (arg("x"), arg("k") = 2.0));
    def(
        "scaled", [](double x, double k) { return x * k; },
        (arg("x"), arg("k").noconvert() = 2.0));

    def(
        "name_of",
        [](celsius const *c) { return c ? std::string("celsius") : std::string("null"); },
        arg("c").none(false));
    def(
        "name_or_null",
        [](celsius const *c) { return c ? std::string("celsius") : std::string("null"); },
        arg("c").none());
    def(
        "maybe", [](std::optional<int> x) { return x ? *x : -1; }, arg("x").none(false));
    def(
        "strict", [](std::optional<double> x) { return x ? *x : -1.0; },
        arg("x").none(false).noconvert());

    // Overloads: the exact double first, then an int that takes what it refused.
    def(
        "kind", [](double) { return std::string("double"); }, arg("x").noconvert());
    def(
        "kind", [](int) { return std::string("int"); }, arg("x"));
}
