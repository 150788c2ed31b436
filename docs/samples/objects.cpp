// Python objects from C++: calls with keywords, iteration, membership, and the wrappers over
// Python's own types (set, bytes, type, ...) and built-in functions.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

// Calls a Python callable the way Python code would: f(1, *rest, scale=2, **options).
py::object call_like_python(py::callable f, py::tuple rest, py::dict options) {
    using py::arg;
    return f(1, *rest, arg("scale") = 2, **options);
}

// Iterates any iterable and counts the items that are in `wanted`.
int count_wanted(py::object items, py::set wanted) {
    int n = 0;
    for (py::object item : items)
        n += wanted.contains(item);
    return n;
}

py::bytes header(std::string const &name) {
    std::string raw = name + '\0' + "v1";
    return py::bytes(raw.data(), static_cast<Py_ssize_t>(raw.size()));
}

std::string describe(py::object o) {
    py::type t = py::type::of(o);
    return std::string(py::extract<std::string>(t.name())) + " " +
           std::string(py::extract<std::string>(py::repr(o))) +
           (py::isinstance<py::list>(o) ? " (a list)" : "");
}

QUORL_PYTHON_MODULE(objects) {
    using namespace quorl::python;
    def("call_like_python", &call_like_python);
    def("count_wanted", &count_wanted);
    def("header", &header);
    def("describe", &describe);
    def("shout", [](object o) { print(o, arg("end") = "!\n"); });
}
