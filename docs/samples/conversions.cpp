// Conversions: extract, and converters of your own for a type that is not a class in Python.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

// Meters travel as Python floats, and also accept text such as "2.5m".
struct Meters {
    double value;
};

struct meters_to_python {
    static PyObject *convert(Meters const &m) { return PyFloat_FromDouble(m.value); }
};

struct meters_from_text {
    static bool convertible(PyObject *source) { return PyUnicode_Check(source); }
    static Meters convert(PyObject *source) {
        std::string text = py::extract<std::string>(source);
        if (text.empty() || text.back() != 'm')
            throw std::invalid_argument("meters need a unit: '" + text + "'");
        return Meters{std::stod(text.substr(0, text.size() - 1))};
    }
};

struct meters_from_number {
    static bool convertible(PyObject *source) {
        return PyFloat_Check(source) || PyLong_Check(source);
    }
    static Meters convert(PyObject *source) { return Meters{PyFloat_AsDouble(source)}; }
};

Meters twice(Meters m) {
    return Meters{2 * m.value};
}

// extract: check first, then convert.
std::string kind(py::object o) {
    if (py::extract<int>(o).check())
        return "int " + std::to_string(py::extract<int>(o)());
    if (py::extract<std::string>(o).check())
        return "text " + py::extract<std::string>(o)();
    return "something else";
}

QUORL_PYTHON_MODULE(conversions) {
    using namespace quorl::python;
    to_python_converter<Meters, meters_to_python>();
    from_python_converter<Meters, meters_from_number>();
    from_python_converter<Meters, meters_from_text>();
    def("twice", &twice);
    def("kind", &kind);
}
