// The entry point of an extension module: QUORL_PYTHON_MODULE(name) { body }.
#pragma once

#include <quorl/python/scope.hpp>

namespace quorl::python::detail {

// Creates the module of `definition`, makes it the current scope, runs `body` under exception
// translation and restores the previous scope. Returns the new module, or null with the Python
// error set when creation failed or the body raised (the module is released then).
QUORL_PYTHON_DECL PyObject *init_module(PyModuleDef &definition, void (*body)());

} // namespace quorl::python::detail

// Defines the module's import function; the braces that follow are the module's body, which runs
// with the new module as the current scope.
#define QUORL_PYTHON_MODULE(name)                                                                 \
    static void quorl_python_module_body_##name();                                                \
    PyMODINIT_FUNC QUORL_PYTHON_INIT_NAME(name)() {                                               \
        static PyModuleDef definition = {PyModuleDef_HEAD_INIT,                                   \
                                         #name,                                                   \
                                         nullptr,                                                 \
                                         -1,                                                      \
                                         nullptr,                                                 \
                                         nullptr,                                                 \
                                         nullptr,                                                 \
                                         nullptr,                                                 \
                                         nullptr};                                                \
        return ::quorl::python::detail::init_module(definition,                                   \
                                                    &quorl_python_module_body_##name);            \
    }                                                                                             \
    static void quorl_python_module_body_##name()
