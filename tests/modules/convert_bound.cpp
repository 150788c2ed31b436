// Conversions through functions bound with def() and classes exposed with class_: the same
// built-in targets as convert, so the two paths can be compared value for value.
#include <quorl/python.hpp>
#include <quorl/python/class.hpp>
#include <quorl/python/def.hpp>

#include <complex>
#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

template <class T> T same(T x) {
    return x;
}
template <class T> T same_cref(T const &x) {
    return x;
}

struct celsius {
    double degrees;
    explicit celsius(double d) : degrees(d) {}
};
struct kelvin {
    double degrees;
    kelvin(celsius c) : degrees(c.degrees + 273.15) {} // NOLINT: implicit on purpose
};

// A view made from a pointer to a gauge: implicitly_convertible<gauge*, gauge_view>() makes a
// gauge instance (or one of a derived class) convert to a view of that very object.
struct gauge {
    int reading = 0;
    virtual ~gauge() = default;
};
struct fine_gauge : gauge {};
struct gauge_view {
    gauge *target;
    gauge_view(gauge *g) : target(g) {} // NOLINT: implicit on purpose
};

struct node {
    int value;
    explicit node(int v) : value(v) {}
};

std::shared_ptr<node> kept;

// A converter put in front of the built-in one for short: the text "max" is the largest short.
struct short_from_name {
    static bool convertible(PyObject *o) { return quorl::python::compat::text_equals(o, "max"); }
    static short convert(PyObject *) { return 32767; }
};

} // namespace

QUORL_PYTHON_MODULE(convert_bound) {
    using namespace quorl::python;
    from_python_converter<short, short_from_name>(converter_order::front);
    def("to_bool", &same<bool>);
    def("to_signed_char", &same<signed char>);
    def("to_unsigned_char", &same<unsigned char>);
    def("to_short", &same<short>);
    def("to_unsigned_short", &same<unsigned short>);
    def("to_int", &same<int>);
    def("to_unsigned_int", &same<unsigned int>);
    def("to_long", &same<long>);
    def("to_unsigned_long", &same<unsigned long>);
    def("to_long_long", &same<long long>);
    def("to_unsigned_long_long", &same<unsigned long long>);
    def("to_float", &same<float>);
    def("to_double", &same<double>);
    def("to_long_double", &same<long double>);
    def("to_complex_float", &same<std::complex<float>>);
    def("to_complex_double", &same<std::complex<double>>);
    def("to_complex_long_double", &same<std::complex<long double>>);
    def("to_char", &same<char>);
    def("to_wstring", &same<std::wstring>);
    def("to_string", &same<std::string>);
    def("to_string_cref", &same_cref<std::string>);

    // Overloads: the newest binding is tried first, and only one that converts is called.
    def("which", [](std::string const &) { return std::string("string"); });
    def("which", [](double) { return std::string("double"); });
    def("which", [](int) { return std::string("int"); });

    class_<celsius>("Celsius", init<double>()).def_readwrite("degrees", &celsius::degrees);
    class_<kelvin>("Kelvin", no_init).def_readonly("degrees", &kelvin::degrees);
    implicitly_convertible<celsius, kelvin>();
    def("kelvin_degrees", [](kelvin const &k) { return k.degrees; });

    class_<gauge>("Gauge").def_readwrite("reading", &gauge::reading);
    class_<fine_gauge, bases<gauge>>("FineGauge");
    implicitly_convertible<gauge *, gauge_view>();
    def("raise_reading", [](gauge_view v) { return ++v.target->reading; });

    class_<node, std::shared_ptr<node>>("Node", init<int>()).def_readonly("value", &node::value);
    def("keep", [](std::shared_ptr<node> p) {
        kept = std::move(p);
        return kept ? kept->value : -1;
    });
    def("kept", [] { return kept; });
    def("drop", [] { kept.reset(); });
    def("use_count", [] { return static_cast<long>(kept.use_count()); });
}
