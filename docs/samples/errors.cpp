// Messages users meet: conversions that fail, dangling references, registration mistakes.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

struct Widget {
    int size = 1;
};
struct Unexposed {};

unsigned char small(unsigned char c) {
    return c;
}
// extract<T>() of an object that does not hold a T.
std::string read_text(py::object o) {
    return py::extract<std::string>(o);
}
// A virtual returning a reference: a Python override must return an object that outlives the
// call.
struct Source {
    virtual ~Source() = default;
    virtual Widget &widget() = 0;
};
struct SourceWrap : Source, py::wrapper<Source> {
    Widget &widget() override { return get_override("widget")(); }
};
int size_from(Source &s) {
    return s.widget().size;
}
Unexposed make_unexposed() {
    return {};
}

// Links the widget's life to the custodian's: the custodian must support weak references.
void attach(py::object /*custodian*/, Widget & /*w*/) {}

QUORL_PYTHON_MODULE(errors) {
    using namespace quorl::python;
    class_<Widget>("Widget").def_readwrite("size", &Widget::size);
    def("small", &small);
    def("read_text", &read_text);
    def("make_unexposed", &make_unexposed);
    class_<Source, SourceWrap, noncopyable>("Source", init<>());
    def("size_from", &size_from);
    def("attach", &attach, with_custodian_and_ward<1, 2>());
}
