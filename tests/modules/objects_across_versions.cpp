// The object protocol and operators where Python versions differ: division on objects, slices
// through api::object, "/" bound on a class, functions bound into a class given from Python (an
// old-style class in Python 2), and the members only Python 2's str and list have.
#include <quorl/python.hpp>

namespace py = quorl::python;

namespace {

struct ratio {
    double value;
    explicit ratio(double v) : value(v) {}
};
ratio operator/(ratio const &a, ratio const &b) {
    return ratio(a.value / b.value);
}
ratio operator/(ratio const &a, int b) {
    return ratio(a.value / b);
}
ratio operator/(double a, ratio const &b) {
    return ratio(a / b.value);
}
ratio &operator/=(ratio &a, double b) {
    a.value /= b;
    return a;
}

// A bound for the slice functions: None is an open end.
py::handle<> bound(py::object const &b) {
    return b.is_none() ? py::handle<>() : py::handle<>(py::borrowed(b.ptr()));
}

} // namespace

QUORL_PYTHON_MODULE(objects_across_versions) {
    using py::def;
    def("divide", [](py::object const &a, py::object const &b) { return a / b; });
    def("divide_in_place", [](py::object a, py::object const &b) {
        a /= b;
        return a;
    });
    def("get_slice", [](py::object const &target, py::object const &b, py::object const &e) {
        return py::api::getslice(target, bound(b), bound(e));
    });
    def("set_slice",
        [](py::object const &target, py::object const &b, py::object const &e,
           py::object const &value) { py::api::setslice(target, bound(b), bound(e), value); });
    def("del_slice", [](py::object const &target, py::object const &b, py::object const &e) {
        py::api::delslice(target, bound(b), bound(e));
    });
    def("tail", [](py::object const &target) { return py::object(target.slice(1, py::_)); });
    def("bind_methods", [](py::object const &cls) {
        py::scope within(cls);
        def(
            "scaled",
            [](py::object const &self, int x) { return py::object(self.attr("factor") * x); },
            "Times the factor.");
        def("scaled", [](py::object const &, std::string const &s) { return s + "!"; });
        def("__add__",
            [](py::object const &self, int x) { return py::object(self.attr("factor") + x); });
        def("plain", [] { return 1; });
    });
#if QUORL_PYTHON_CLASSIC_MEMBERS
    // Members only Python 2's str and list have.
    def("decode", [](py::str const &s) { return s.decode(); });
    def("decode", [](py::str const &s, py::object const &encoding) { return s.decode(encoding); });
    def("decode", [](py::str const &s, char const *encoding, char const *errors) {
        return s.decode(encoding, errors);
    });
    def("sort_with", [](py::list items, py::object const &compare) {
        items.sort(compare);
        return items;
    });
#endif
    py::class_<ratio>("ratio", py::init<double>())
        .def_readonly("value", &ratio::value)
        .def("half", [](ratio const &r) { return r.value / 2; })
        .def(py::self / py::self)
        .def(py::self / py::other<int>())
        .def(py::other<double>() / py::self)
        .def(py::self /= py::other<double>());
}
