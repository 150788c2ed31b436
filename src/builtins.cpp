// Python's built-in functions for any object: repr, hash, isinstance, print's lookup, globals.
#include "python_compat.hpp"

#include <quorl/python/builtins.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python {

namespace detail {

api::object builtin(char const *name) {
    // PyEval_GetBuiltins: the running frame's builtins, or the interpreter's when none runs.
    PyObject *builtins = PyEval_GetBuiltins();                                   // borrowed
    PyObject *found = builtins ? PyDict_GetItemString(builtins, name) : nullptr; // borrowed
    if (!found) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        throw_error_already_set();
    }
    return api::object(borrowed_reference(found));
}

} // namespace detail

str repr(api::object const &o) {
    return str(detail::new_reference(PyObject_Repr(o.ptr())));
}

Py_ssize_t hash(api::object const &o) {
    Py_ssize_t h = PyObject_Hash(o.ptr());
    if (h == -1 && PyErr_Occurred())
        throw_error_already_set();
    return h;
}

bool isinstance(api::object const &o, api::object const &type_or_tuple) {
    int r = PyObject_IsInstance(o.ptr(), type_or_tuple.ptr());
    detail::check(r);
    return r == 1;
}

dict globals() {
    if (PyObject *running = PyEval_GetGlobals()) // borrowed, null without an error
        return dict(detail::borrowed_reference(running));
    PyObject *main = PyImport_AddModule("__main__"); // borrowed
    if (!main)
        throw_error_already_set();
    return dict(detail::borrowed_reference(PyModule_GetDict(main)));
}

} // namespace quorl::python
