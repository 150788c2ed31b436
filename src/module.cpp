// Module initialisation and the current scope.
#include "python_compat.hpp"

#include <quorl/python/detail/compat.hpp>
#include <quorl/python/module.hpp>

namespace quorl::python {

namespace detail {
thread_local PyObject *current_scope = nullptr;
}

scope::scope()
    : api::object(detail::current_scope ? api::object(borrowed(detail::current_scope))
                                        : api::object()),
      m_previous_scope(detail::current_scope) {
    Py_XINCREF(m_previous_scope);
}

scope::scope(api::object const &new_scope)
    : api::object(new_scope), m_previous_scope(detail::current_scope) {
    // The reference the current scope owned moves into this guard.
    detail::current_scope = new_scope.ptr();
    Py_INCREF(detail::current_scope);
}

scope::~scope() {
    PyObject *mine = detail::current_scope;
    detail::current_scope = m_previous_scope;
    Py_XDECREF(mine);
}

namespace detail {

namespace {

// The namespaces module bodies made in this interpreter, by the address of their definition:
// a dict in the interpreter's own dictionary, made on first need (borrowed). Null with the
// Python error set when it cannot be had.
PyObject *made_namespaces() {
    PyObject *state = compat::interpreter_dict();
    if (!state) {
        PyErr_SetString(PyExc_RuntimeError, "the interpreter has no state dictionary");
        return nullptr;
    }
    static char const key[] = "quorl.python.module_namespaces";
    PyObject *found = PyDict_GetItemString(state, key);
    if (found)
        return found;
    PyObject *made = PyDict_New();
    if (!made || PyDict_SetItemString(state, key, made) < 0) {
        Py_XDECREF(made);
        return nullptr;
    }
    Py_DECREF(made); // the interpreter's dictionary keeps it
    return made;
}

} // namespace

PyObject *init_module(compat::module_definition definition, void (*body)()) {
    if (!compat::in_main_interpreter()) {
        PyErr_Format(PyExc_ImportError,
                     "%s cannot be imported in a sub-interpreter: the classes and converters of "
                     "Quorl Python modules are shared by the whole process, and would hand the "
                     "main interpreter's objects to this one",
                     compat::module_name(definition));
        return nullptr;
    }
    PyObject *made = made_namespaces();
    if (!made)
        return nullptr;
    PyObject *key = PyLong_FromVoidPtr(const_cast<void *>(compat::module_identity(definition)));
    if (!key)
        return nullptr;
    PyObject *earlier = PyDict_GetItemWithError(made, key); // borrowed
    if (!earlier && PyErr_Occurred()) {
        Py_DECREF(key);
        return nullptr;
    }
    PyObject *module = compat::create_module(definition);
    if (!module) {
        Py_DECREF(key);
        return nullptr;
    }
    if (earlier) {
        // Imported again: the namespace the body made, not a second run of the body.
        Py_DECREF(key);
        if (PyDict_Update(PyModule_GetDict(module), earlier) < 0) {
            compat::discard_module(definition, module);
            return nullptr;
        }
        return compat::module_result(module);
    }
    bool raised;
    {
        api::object m(python::borrowed(module));
        scope current(m);
        raised = handle_exception(body);
    }
    PyObject *copy = raised ? nullptr : PyDict_Copy(PyModule_GetDict(module));
    if (raised || !copy || PyDict_SetItem(made, key, copy) < 0) {
        // Returning a module with an error pending would make the import report a SystemError
        // and hide the body's own exception; fail the import with that exception instead.
        Py_XDECREF(copy);
        Py_DECREF(key);
        compat::discard_module(definition, module);
        return nullptr;
    }
    Py_DECREF(copy);
    Py_DECREF(key);
    return compat::module_result(module);
}

} // namespace detail
} // namespace quorl::python
