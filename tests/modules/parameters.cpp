// Test module for parameter kinds (positional-only, keyword-only), star parameters, signatures for
// introspection and the notes of the argument error.
// Not built for 2.7, which none of its tests serve (their expectations are Python 3's).
// needs: python3
// needs: stubs
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {

// Binds functions whose keyword groups use pos_only and kw_only to limit how an argument may be
// passed, and functions that gather the remaining arguments in star_args and star_kwargs. The
// bodies hand back what they received, so a caller can see where each argument went: kinds with 1,
// 2 and 3 gives "1,2,3". The groups in bad_kinds are built only when it is called, so the import
// does not meet them.
std::string kinds(int a, int b, int c) {
    return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
}

py::tuple collect(int a, py::star_args args, py::star_kwargs kwargs) {
    return py::make_tuple(a, args, kwargs);
}
py::tuple rest(py::star_args args) {
    return py::make_tuple(args);
}
py::dict options(std::string const &name, py::star_kwargs kwargs) {
    // Puts the named argument beside the collected keywords, so the one returned dict shows both.
    kwargs["name"] = name;
    return kwargs;
}

double solve(std::string const &matrix, double v, int method) {
    // Only the length of the text counts: "abc" with v 2.0 and method 1 gives 3 * 2.0 + 1 = 7.0.
    return static_cast<double>(matrix.size()) * v + method;
}

int add(int a, int b) {
    return a + b;
}
std::string add_text(std::string const &a, std::string const &b) {
    return a + b;
}

struct point {
    double x = 0, y = 0;
    double dot(point const &o) const { return x * o.x + y * o.y; }
    void move(double dx, double dy) {
        x += dx;
        y += dy;
    }
    static int origin_count() { return 1; }
};

// Function objects whose keyword groups contradict themselves: refused when they are made.
py::object bad_kinds(int which) {
    // Here kw_only comes before pos_only; any other number marks a keyword-only although star_args
    // follows it.
    if (which == 0)
        return py::make_function(
            &kinds, py::default_call_policies(),
            (py::arg("a"), py::kw_only(), py::arg("b"), py::pos_only(), py::arg("c")));
    return py::make_function(&collect, py::default_call_policies(), (py::kw_only(), py::arg("a")));
}

} // namespace

QUORL_PYTHON_MODULE(parameters) {
    py::def("bad_kinds", &bad_kinds);
    // a positional-only, b either way, c keyword-only with a default.
    py::def("kinds", &kinds,
            (py::arg("a"), py::pos_only(), py::arg("b"), py::kw_only(), py::arg("c") = 3));
    // Every named parameter keyword-only; c is required.
    py::def("keywords_only", &kinds,
            (py::kw_only(), py::arg("a"), py::arg("b") = 2, py::arg("c")));
    // The same function is bound twice, so the two names differ only in how a may be passed.
    py::def("collect", &collect, (py::arg("a"), py::pos_only()));
    py::def("collect_named", &collect, py::arg("a"));
    py::def("rest", &rest);
    py::def("options", &options, py::arg("name"));
    py::def("solve", &solve, (py::arg("m"), py::arg("v"), py::arg("method") = 0), "Solves for v.");
    py::def("add", &add, (py::arg("a"), py::arg("b") = 1));
    py::def("add", &add_text);
    py::def("plain", &add);
    py::class_<point>("Point")
        .def_readwrite("x", &point::x)
        .def_readwrite("y", &point::y)
        .def("dot", &point::dot, py::arg("other"))
        .def("move", &point::move, (py::arg("dx"), py::arg("dy") = 0.0))
        .def("origin_count", &point::origin_count)
        .staticmethod("origin_count");
    py::scope().attr("version") = 3;
    // Converts a point to Python at import, so it must come after the class is registered.
    py::scope().attr("origin") = point{};
}
