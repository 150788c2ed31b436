// Test module for override results bound to references: the result of a Python override must
// live as long as the C++ reference the virtual function binds it to.
#include <quorl/python.hpp>
#include <quorl/python/class.hpp>
#include <quorl/python/wrapper.hpp>

#include <string>

namespace py = quorl::python;

namespace {

struct reporter {
    virtual ~reporter() = default;
    virtual std::string report() const { return "base"; }
    virtual std::string title() const { return "untitled"; }
};

// Binds the override's result to a const reference to an object wrapper, then uses it.
struct reporter_wrap : reporter, py::wrapper<reporter> {
    std::string report() const override {
        py::override o = get_override("report");
        if (!o)
            return reporter::report();
        py::object const &result = o();
        return py::extract<std::string>(py::str(result))();
    }
    // The same through a value class: the result must be a str.
    std::string title() const override {
        py::override o = get_override("title");
        if (!o)
            return reporter::title();
        py::str const &result = o();
        return py::extract<std::string>(result)();
    }
};

std::string report_of(reporter const &r) {
    return r.report();
}
std::string title_of(reporter const &r) {
    return r.title();
}

} // namespace

QUORL_PYTHON_MODULE(override_results) {
    using namespace quorl::python;
    class_<reporter, reporter_wrap, noncopyable>("Reporter", init<>());
    def("report_of", &report_of);
    def("title_of", &title_of);
}
