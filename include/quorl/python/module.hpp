// The entry point of an extension module: QUORL_PYTHON_MODULE(name) { body }.
#pragma once

#include <quorl/python/scope.hpp>

namespace quorl::python::detail {

// Creates the module of `definition`, makes it the current scope, runs `body` under exception
// translation and restores the previous scope. Returns the new module, or null with the Python
// error set when creation failed or the body raised (the module is released then).
//
// The body runs once per interpreter lifetime: a module imported again (after its entry left
// sys.modules) starts with a copy of the namespace the body made, as the interpreter does for
// modules that cannot be initialised twice. (The definition says it may be initialised again,
// so that the interpreter asks this function each time instead of copying on its own.) In a
// sub-interpreter the import fails with ImportError: the classes and converters a body registers
// are process-wide and would hand the main interpreter's objects to the sub-interpreter.
QUORL_PYTHON_DECL PyObject *init_module(compat::module_definition definition, void (*body)());

} // namespace quorl::python::detail

// Defines the module's import function; the braces that follow are the module's body, which runs
// with the new module as the current scope. An optional second argument is the module's
// docstring: QUORL_PYTHON_MODULE(name) or QUORL_PYTHON_MODULE(name, "What it does.").
#define QUORL_PYTHON_MODULE(...)                                                                  \
    QUORL_PYTHON_MODULE_SELECT(__VA_ARGS__, QUORL_PYTHON_MODULE_WITH_DOC,                         \
                               QUORL_PYTHON_MODULE_WITHOUT_DOC, unused)                           \
    (__VA_ARGS__)
#define QUORL_PYTHON_MODULE_SELECT(a, b, chosen, ...) chosen
#define QUORL_PYTHON_MODULE_WITHOUT_DOC(name) QUORL_PYTHON_MODULE_WITH_DOC(name, nullptr)
#define QUORL_PYTHON_MODULE_WITH_DOC(name, doc)                                                   \
    static void quorl_python_module_body_##name();                                                \
    QUORL_PYTHON_COMPAT_MODULE_ENTRY(name, doc, quorl_python_module_body_##name)                  \
    static void quorl_python_module_body_##name()
