// Overrides from Python: a C++ base class whose virtual functions Python subclasses override.
#include <quorl/python.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;

struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string greet(std::string const &who) const { return "Hello, " + who; }
    virtual int priority() const = 0;
};

// Each virtual asks for a Python override first, and falls back to the C++ one.
struct GreeterWrap : Greeter, py::wrapper<Greeter> {
    std::string greet(std::string const &who) const override {
        if (py::override f = get_override("greet"))
            return f(who);
        return Greeter::greet(who);
    }
    std::string default_greet(std::string const &who) const { return Greeter::greet(who); }
    int priority() const override { return get_override("priority")(); }
};

// C++ code that knows only the base class.
std::string welcome(Greeter const &g) {
    return g.greet("Ada") + " (priority " + std::to_string(g.priority()) + ")";
}

QUORL_PYTHON_MODULE(overrides) {
    using namespace quorl::python;
    class_<Greeter, GreeterWrap, noncopyable>("Greeter", init<>())
        .def("greet", &Greeter::greet)
        .def("greet", &GreeterWrap::default_greet)
        .def("priority", &Greeter::priority);
    def("welcome", &welcome);
}
