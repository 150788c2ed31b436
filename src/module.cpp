// Module initialisation and the current scope.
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

PyObject *init_module(PyModuleDef &definition, void (*body)()) {
    PyObject *module = compat::create_module(definition);
    if (!module)
        return nullptr;
    bool raised;
    {
        api::object m(python::borrowed(module));
        scope current(m);
        raised = handle_exception(body);
    }
    if (raised) {
        // Returning a module with an error pending would make the import report a SystemError
        // and hide the body's own exception; fail the import with that exception instead.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

} // namespace detail
} // namespace quorl::python
