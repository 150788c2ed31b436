// Support for iterators exposed to Python: the StopIteration error and the identity function.
#include <quorl/python/object/iterator_core.hpp>

#include "live_objects.hpp"

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/object/function.hpp>
#include <quorl/python/type_id.hpp>

namespace quorl::python::objects {

void stop_iteration_error() {
    PyErr_SetObject(PyExc_StopIteration, Py_None);
    throw_error_already_set();
}

namespace {

// The identity function's caller: a new reference to the first positional argument.
PyObject *return_first_argument(PyObject *args, PyObject * /*keywords*/) {
    if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) < 1) {
        PyErr_SetString(PyExc_TypeError, "the identity function takes one argument");
        return nullptr;
    }
    return Py_NewRef(PyTuple_GET_ITEM(args, 0));
}

// The Python type a PyObject* parameter expects, as the registry knows it (null without record).
PyTypeObject const *pyobject_expected_type() {
    converter::registration const *r = converter::registry::query(type_id<PyObject>());
    return r ? r->expected_from_python_type() : nullptr;
}

} // namespace

api::object const &identity_function() {
    // Created on first use and never released: it lives until the process exits.
    static api::object const *const result = [] {
        char const *name = type_id<PyObject *>().name();
        static signature_entry const entries[] = {{name, &pyobject_expected_type, false},
                                                  {name, &pyobject_expected_type, false},
                                                  {nullptr, nullptr, false}};
        detail::live_objects::kept_for_process(detail::live_objects::kind::function);
        return new api::object(function_object(
            py_function(new signature_py_function_impl(&return_first_argument, entries))));
    }();
    return *result;
}

} // namespace quorl::python::objects
