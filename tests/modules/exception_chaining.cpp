// Test module for chained exceptions: raise_from, std::throw_with_nested as __cause__, and the
// opt-in translation of the arithmetic standard exceptions.
// Not built for 2.7: its tests check __cause__ and __suppress_context__, which 2.7 lacks.
// needs: python3
#include <quorl/python.hpp>

#include <exception>
#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

struct decode_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct not_standard {};

// Calls `f`; when it raises, raises `type(message)` from the Python error.
py::object call_raising_from(py::object f, py::object type, std::string const &message) {
    try {
        return f();
    } catch (py::error_already_set const &) {
        py::raise_from(type.ptr(), message.c_str());
    }
}

// Throws the standard exception `kind` with `message`.
[[noreturn]] void throw_standard(std::string const &kind, std::string const &message) {
    if (kind == "overflow")
        throw std::overflow_error(message);
    if (kind == "range")
        throw std::range_error(message);
    if (kind == "domain")
        throw std::domain_error(message);
    if (kind == "out_of_range")
        throw std::out_of_range(message);
    throw std::runtime_error(message);
}

// `depth` levels of std::throw_with_nested around an out_of_range; the outermost is `outer`.
template <class Outer> [[noreturn]] void throw_nested(int depth, Outer outer) {
    try {
        if (depth <= 1)
            throw std::out_of_range("innermost");
        throw_nested(depth - 1, std::runtime_error("level " + std::to_string(depth - 1)));
    } catch (...) {
        std::throw_with_nested(outer);
    }
}

} // namespace

QUORL_PYTHON_MODULE(exception_chaining) {
    using namespace py;
    enable_arithmetic_error_translation();
    enable_arithmetic_error_translation(); // a second call adds nothing
    register_exception<decode_error>("DecodeError", PyExc_ValueError);

    def("call_raising_from", &call_raising_from, "Calls f; raises type(message) from its error.");
    def("raise_from_nothing", [](object type) { raise_from(type.ptr(), "nothing pending"); });
    def("throw_standard", &throw_standard);
    def("throw_nested", [](int depth) { throw_nested(depth, std::runtime_error("outer")); });
    def("throw_nested_registered",
        [](int depth) { throw_nested(depth, decode_error("cannot decode")); });
    def("throw_nested_overflow",
        [](int depth) { throw_nested(depth, std::overflow_error("too large")); });
    def("throw_nested_not_standard", [] { throw_nested(1, not_standard{}); });
    def("throw_nested_from_python", [](object f) {
        try {
            f();
        } catch (error_already_set const &) {
            std::throw_with_nested(std::runtime_error("while calling back"));
        }
    });
}
