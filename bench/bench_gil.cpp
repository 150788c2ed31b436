// The cost of release_gil(): the same function bound plainly, with release_gil(), and with the GIL
// released by hand inside the body (the two C API calls alone).
#include <quorl/python.hpp>

namespace py = quorl::python;

namespace {

int add(int a, int b) {
    return a + b;
}

int add_manual(int a, int b) {
    PyThreadState *saved = PyEval_SaveThread();
    int result = a + b;
    PyEval_RestoreThread(saved);
    return result;
}

} // namespace

QUORL_PYTHON_MODULE(bench_gil) {
    py::def("add", &add);
    py::def("add_unlocked", &add, py::release_gil());
    py::def("add_manual", &add_manual);
}
