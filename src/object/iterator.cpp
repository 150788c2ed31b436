// Support for iterators exposed to Python: the StopIteration error and the identity function.
#include "python_compat.hpp"

#include <quorl/python/object/iterator_core.hpp>

#include "interpreter_lifetime.hpp"
#include "live_objects.hpp"

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/object/function.hpp>
#include <quorl/python/type_id.hpp>

#include <utility>
#include <vector>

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
    // Made once per interpreter lifetime and never released. An embedding program that starts
    // the interpreter again gets a new one: the earlier one belongs to a finalised interpreter
    // (whose allocator, from 3.12, no longer knows its memory) and is neither used nor freed.
    // Every one made stays reachable from here, up to the process's end.
    static std::vector<api::object const *> &made = *new std::vector<api::object const *>;
    static unsigned made_in = 0;
    unsigned const lifetime = python::detail::finished_interpreter_lifetimes();
    if (made.empty() || made_in != lifetime) {
        char const *name = type_id<PyObject *>().name();
        static signature_entry const entries[] = {{name, &pyobject_expected_type, false},
                                                  {name, &pyobject_expected_type, false},
                                                  {nullptr, nullptr, false}};
        api::object f = function_object(
            py_function(new signature_py_function_impl(&return_first_argument, entries)));
        made.reserve(made.size() + 1);
        python::detail::live_objects::kept_for_process(
            python::detail::live_objects::kind::function);
        python::detail::watch_interpreter_lifetime();
        made.push_back(new api::object(std::move(f)));
        made_in = lifetime;
    }
    return *made.back();
}

} // namespace quorl::python::objects
