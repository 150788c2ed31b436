// Helpers shared by the C++ tests: reference counts and pending-error checks.
#pragma once

#include <quorl/python.hpp>

// The runtime's own compatibility names, which these tests of the runtime use too.
#include "python_compat.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorl_test {

// The pending exception's type name and message, clearing it; empty strings when none is pending.
struct pending_error {
    std::string type;
    std::string message;
};

inline pending_error take_error() {
    pending_error result;
    if (!PyErr_Occurred())
        return result;
    PyObject *value = quorl::python::compat::take_raised_exception();
    // The class name without its module (2.7's built-in exceptions are "exceptions.TypeError").
    result.type = Py_TYPE(value)->tp_name;
    result.type = result.type.substr(result.type.rfind('.') + 1);
    PyObject *text = PyObject_Str(value);
    if (text) {
        result.message = quorl::python::compat::text_as_utf8(text, nullptr);
        Py_DECREF(text);
    }
    Py_DECREF(value);
    PyErr_Clear();
    return result;
}

// False for an object whose reference count never moves (from 3.12: None, True, small ints,
// interned literals): a count read from it says nothing about who holds it.
inline bool counts_references(PyObject *o) {
    return !quorl::python::compat::is_immortal(o);
}

// Runs f, expects error_already_set, and returns the pending error (cleared).
template <class F> pending_error expect_python_error(F &&f) {
    try {
        f();
    } catch (quorl::python::error_already_set const &) {
        return take_error();
    }
    ADD_FAILURE() << "expected error_already_set";
    return {};
}

// Runs Python source in a fresh namespace and returns the value of the name `result`.
inline quorl::python::object run(char const *source) {
    PyObject *globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject *r = PyRun_String(source, Py_file_input, globals, globals);
    if (!r) {
        PyErr_Print();
        Py_DECREF(globals);
        ADD_FAILURE() << "Python source failed: " << source;
        return {};
    }
    Py_DECREF(r);
    PyObject *value = PyDict_GetItemString(globals, "result");
    quorl::python::object out =
        value ? quorl::python::object(quorl::python::borrowed(value)) : quorl::python::object();
    Py_DECREF(globals);
    return out;
}

} // namespace quorl_test
