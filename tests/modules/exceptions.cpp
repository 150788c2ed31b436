// Test module for exception classes made by register_exception, chaining of a pending Python
// error into a translated exception, tracebacks through C++, and the module docstring.
// Not built for 2.7: its name is that of 2.7's built-in module of the standard exceptions.
// needs: python3
#include <quorl/python.hpp>

#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

struct parse_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Derived from parse_error and not registered itself: translated as a parse_error.
struct unterminated_string : parse_error {
    using parse_error::parse_error;
};
struct strict_error : parse_error {
    using parse_error::parse_error;
};
struct range_problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// No what(): the Python exception has no message.
struct silent {};
struct nested_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Translated by a hand-written translator.
struct lookup_failure {
    std::string key;
};

struct table {};

// Calls `f`; when it raises, throws `E` while the Python error is still pending.
template <class E> py::object call_then_throw(py::object f, std::string const &message) {
    try {
        return f();
    } catch (py::error_already_set const &) {
        throw E(message);
    }
}

} // namespace

QUORL_PYTHON_MODULE(exceptions, "Exception classes made in one line.") {
    using namespace py;
    object parse = register_exception<parse_error>("ParseError");
    register_exception<strict_error>("StrictError", parse); // the returned class as a base
    register_exception<range_problem>("RangeProblem", PyExc_ValueError);
    register_exception<silent>("Silent", import("builtins").attr("LookupError"));
    {
        object cls = class_<table>("Table");
        scope in_class(cls);
        register_exception<nested_error>("Error");
    }

    register_exception_translator<lookup_failure>(
        [](lookup_failure const &e) { PyErr_SetString(PyExc_KeyError, e.key.c_str()); });

    def("throw_parse", [](std::string const &m) { throw parse_error(m); });
    def("throw_unterminated", [](std::string const &m) { throw unterminated_string(m); });
    def("throw_strict", [](std::string const &m) { throw strict_error(m); });
    def("throw_range", [](std::string const &m) { throw range_problem(m); });
    def("throw_silent", [] { throw silent(); });
    def("throw_nested", [](std::string const &m) { throw nested_error(m); });
    def("call", [](object f) { return f(); });
    def("call_then_parse_error", &call_then_throw<parse_error>);
    def("call_then_out_of_range", &call_then_throw<std::out_of_range>);
    def("call_then_lookup_failure", [](object f, std::string const &key) -> object {
        try {
            return f();
        } catch (error_already_set const &) {
            throw lookup_failure{key};
        }
    });
    def("call_then_unknown", [](object f) -> object {
        try {
            return f();
        } catch (error_already_set const &) {
            throw 42;
        }
    });
    def("register_with_base", [](object base) { return register_exception<silent>("Bad", base); });
    // A handler of the chain that takes Python errors too, while switched on: registered on first
    // use, it stays for the rest of the process.
    def("take_python_errors", [](bool on) {
        static bool taking = false;
        static bool registered = false;
        taking = on;
        if (registered)
            return;
        registered = true;
        detail::register_exception_handler(
            [](detail::exception_handler const &next, detail::exception_body const &body) {
                try {
                    return next(body);
                } catch (error_already_set const &) {
                    if (!taking)
                        throw;
                    PyErr_Clear();
                    PyErr_SetString(PyExc_LookupError, "taken by a handler");
                    return true;
                }
            });
    });
}
