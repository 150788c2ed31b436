// Exceptions both ways: C++ exceptions as Python ones, and Python exceptions in C++.
#include <quorl/python.hpp>

#include <stdexcept>
#include <string>

namespace py = quorl::python;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct Timeout {};

int parse(std::string const &text) {
    if (text.empty())
        throw ParseError("nothing to parse");
    return std::stoi(text);
}
int at(int i) {
    if (i != 0)
        throw std::out_of_range("index " + std::to_string(i));
    return 42;
}
void wait() {
    throw Timeout();
}

// Calls a Python callable; a Python exception it raises passes through C++ unchanged, unless
// C++ handles it.
std::string call_safely(py::object f) {
    try {
        return py::extract<std::string>(f());
    } catch (py::error_already_set const &) {
        if (!PyErr_ExceptionMatches(PyExc_KeyError))
            throw; // anything else goes on to Python
        PyErr_Clear();
        return "handled a KeyError";
    }
}

QUORL_PYTHON_MODULE(exceptions) {
    using namespace quorl::python;
    register_exception<ParseError>("ParseError", PyExc_ValueError);
    register_exception_translator<Timeout>(
        [](Timeout const &) { PyErr_SetString(PyExc_TimeoutError, "took too long"); });
    def("parse", &parse);
    def("at", &at);
    def("wait", &wait);
    def("call_safely", &call_safely);
}
