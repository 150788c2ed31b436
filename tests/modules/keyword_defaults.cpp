// Test module that binds functions and methods whose keyword defaults have no converter, at run
// time, into namespaces the test gives.
#include <quorl/python.hpp>

namespace py = quorl::python;

namespace {
struct unregistered {
    int v = 3;
};
int solve(int n, unregistered const &u) {
    return n + u.v;
}
struct model {
    int run(int n, unregistered const &u) const { return n * u.v; }
};
int twice(int n, int m) {
    return n * m;
}
} // namespace

QUORL_PYTHON_MODULE(keyword_defaults) {
    using namespace py;
    // The class's methods are bound by the test; the class object lives as long as the registry.
    static auto *model_class = new class_<model>("Model");
    def("bind_free", [](object ns) {
        scope here(ns);
        def("solve", &solve, (arg("n"), arg("u") = unregistered{}));
    });
    def("bind_method",
        [] { model_class->def("run", &model::run, (arg("n"), arg("u") = unregistered{})); });
    def("bind_converted", [](object ns) {
        scope here(ns);
        def("twice", &twice, (arg("n"), arg("m") = 2));
    });
}
