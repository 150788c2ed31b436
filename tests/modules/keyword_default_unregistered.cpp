// Test module whose body gives a keyword default of a type that has no converter yet (the
// enumeration is exposed after the function): the import fails, naming the function and the
// keyword.
#include <quorl/python.hpp>

namespace py = quorl::python;

namespace {
enum class solver { a, b };
int solve(int n, solver s) {
    return n + static_cast<int>(s);
}
} // namespace

QUORL_PYTHON_MODULE(keyword_default_unregistered) {
    using namespace py;
    def("solve", &solve, (arg("n"), arg("s") = solver::b));
    enum_<solver>("Solver").value("a", solver::a).value("b", solver::b);
}
