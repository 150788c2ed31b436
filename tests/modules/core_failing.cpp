// Test module whose body throws: importing it must raise the body's exception.
#include <quorl/python.hpp>

#include <stdexcept>

namespace py = quorl::python;

QUORL_PYTHON_MODULE(core_failing) {
    py::scope().attr("partial") = 1;
    throw std::invalid_argument("the body refused to initialise");
}
