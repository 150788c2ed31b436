// One function that returns its argument, and one that leaks a reference to it on every call.
#include <quorl/python.hpp>

QUORL_PYTHON_MODULE(drift_consumer) {
    using namespace quorl::python;
    def("clean", [](object value) { return value; });
    def("leaky", [](object value) {
        Py_INCREF(value.ptr());
        return value;
    });
}
