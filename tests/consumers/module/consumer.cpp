// The module every consumer project builds: a function, a class, and the versions it sees.
#include <quorl/python.hpp>

#include <string>

namespace {
struct Counter {
    int count = 0;
    int bump() { return ++count; }
};
} // namespace

QUORL_PYTHON_MODULE(consumer) {
    using namespace quorl::python;
    def("greet", [](std::string const &who) { return "hello, " + who; });
    class_<Counter>("Counter").def("bump", &Counter::bump);
    def("header_version", [] {
        return std::to_string(QUORL_PYTHON_VERSION_MAJOR) + "." +
               std::to_string(QUORL_PYTHON_VERSION_MINOR) + "." +
               std::to_string(QUORL_PYTHON_VERSION_PATCH);
    });
    def("runtime_version", [] { return std::string(runtime_version()); });
}
