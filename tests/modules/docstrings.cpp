// Test module for docstrings beyond functions' own: classes, properties, static properties and
// enumerations under docstring_options, defaults whose repr spans lines, qualified names.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {

struct widget {
    int x = 1;
    int size() const { return 3; }
    int grow(int by) { return x += by; }
};
struct quiet {
    int x = 2;
};
// Its repr spans three lines, as a NumPy array's does.
struct spanning {
    int first = 1, second = 2;
};
enum class level { low, high };
enum class hush { on };

int widget_count = 7;
int limit = 10;

// With the default for by, whose fields are 1 and 2, the factor is 3, so x = 4 gives 12.
int scale(int x, spanning const &by) {
    return x * (by.first + by.second);
}

} // namespace

QUORL_PYTHON_MODULE(docstrings) {
    // Must come before scale, whose default for by is a spanning object that needs this class to
    // be shown in Python.
    py::class_<spanning>("spanning").def("__repr__", [](spanning const &s) {
        return "spanning(\n    first=" + std::to_string(s.first) +
               ",\n    second=" + std::to_string(s.second) + ")";
    });
    py::def("scale", &scale, (py::arg("x"), py::arg("by") = spanning{}), "Scales x.");
    // Binds the same function without argument names or a default, so both arguments must be
    // passed.
    py::def("plain", &scale, "Written as is.");

    // The members grow and undocumented are given no docstring, in contrast to their neighbours.
    py::class_<widget>("widget", "A widget.")
        .def_readwrite("x", &widget::x, "Its x.")
        .add_property("size", &widget::size, "Its size.")
        .def("grow", &widget::grow)
        .add_static_property(
            "count", [] { return widget_count; }, "How many there are.")
        .add_static_property(
            "limit", [] { return limit; }, [](int v) { limit = v; }, "The most there may be.")
        .add_static_property("undocumented", [] { return 0; });
    py::enum_<level>("level", "How much.").value("low", level::low).value("high", level::high);

    // A named local, so it lives until the body ends and spans the registrations below; a
    // temporary would be gone after its own statement. Moving a class or enumeration across this
    // line changes the options it is registered under.
    py::docstring_options hidden(false);
    py::class_<quiet>("quiet", "Not shown.")
        .def_readonly("x", &quiet::x, "Not shown.")
        .add_property(
            "twice", [](quiet const &q) { return 2 * q.x; }, "Not shown.")
        .add_static_property(
            "count", [] { return 1; }, "Not shown.");
    py::enum_<hush>("hush", "Not shown.").value("on", hush::on);
}
