// Support for iterators exposed to Python: the StopIteration error and the identity function.
#include <quorl/python/object/iterator_core.hpp>

namespace quorl::python::objects {

void stop_iteration_error() {
    PyErr_SetObject(PyExc_StopIteration, Py_None);
    throw_error_already_set();
}

} // namespace quorl::python::objects
