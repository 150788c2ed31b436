// Test module for what a module body registers: submodules, its own __file__, and names that a
// second registration would take from the first.
#include <quorl/python.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

struct point {
    int x = 0;
};
struct load_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct save_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
enum class unit { metre, foot };

int twice(int x) {
    return 2 * x;
}
std::string twice_text(std::string const &s) {
    return s + s;
}
double area(double w, double h) {
    return w * h;
}

// Each case registers a name a second time in its own way; the import must fail.
void refuse(std::string const &which) {
    if (which == "function_over_class")
        py::def("point", &twice);
    else if (which == "function_over_exception")
        py::def("LoadError", &twice);
    else if (which == "function_over_value")
        py::def("answer", &twice);
    else if (which == "exception_over_function")
        py::register_exception<save_error>("twice");
    else if (which == "enumeration_over_function")
        py::enum_<unit>("twice").value("metre", unit::metre);
    else if (which == "submodule_over_function")
        py::def_submodule("twice");
    else if (which == "submodule_twice")
        py::def_submodule("geometry");
    else if (which == "submodule_dotted")
        py::def_submodule("a.b");
    else if (which == "submodule_in_class") {
        py::object cls = py::scope().attr("point");
        py::scope inside(cls);
        py::def_submodule("inner");
    }
}

} // namespace

QUORL_PYTHON_MODULE(module_registration) {
    // What the body itself sees, before the interpreter's import machinery has run.
    py::scope().attr("file_seen_by_body") = py::scope().attr("__file__");

    py::class_<point>("point").def_readwrite("x", &point::x);
    py::register_exception<load_error>("LoadError");
    py::scope().attr("answer") = 42;
    // Two registrations of one function name are overloads, not a conflict.
    py::def("twice", &twice);
    py::def("twice", &twice_text);

    py::object geometry = py::def_submodule("geometry", "Plane figures.");
    {
        py::scope inside(geometry);
        py::def("area", &area);
        py::object solids = py::scope().def_submodule("solids");
        py::scope deeper(solids);
        py::def("twice", &twice);
    }

    if (char const *refused = std::getenv("QUORL_TEST_REFUSE"))
        refuse(refused);
}
