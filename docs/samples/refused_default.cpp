// A module whose body fails: a keyword default whose type has no conversion to Python yet.
#include <quorl/python.hpp>

struct Options {
    int level = 0;
};

int run(Options const &o) {
    return o.level;
}

QUORL_PYTHON_MODULE(refused_default) {
    using namespace quorl::python;
    def("run", &run, arg("options") = Options()); // Options is exposed below: too late
    class_<Options>("Options");
}
