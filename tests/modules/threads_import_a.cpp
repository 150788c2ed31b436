// Test module whose body runs Python code between its bindings (another thread may run then):
// every function must land in this module, whatever other module bodies run meanwhile.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

QUORL_PYTHON_MODULE(threads_import_a) {
    py::object pause = py::import("time").attr("sleep");
    py::object work = py::eval("lambda: sum(range(200))");
    for (int i = 0; i < 20; ++i) {
        std::string const name = "a" + std::to_string(i);
        py::def(name.c_str(), [i] { return i; });
        work();
        pause(0);
    }
    py::scope().attr("done") = true;
}
