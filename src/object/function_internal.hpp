// Private pieces shared by the function object, binding and docstring units.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/object/function.hpp>

// Function objects take calls without an argument tuple (vectorcall) and method calls without a
// bound-method object; 0 keeps only the tuple-based call slot.
#ifndef QUORL_PYTHON_FUNCTION_VECTORCALL
#define QUORL_PYTHON_FUNCTION_VECTORCALL 1
#endif

namespace quorl::python::objects {

// The markers that binding stores around a docstring and rendering replaces by signatures.
extern char py_signature_marker[];  // "PY signature :", 14 characters
extern char cpp_signature_marker[]; // "C++ signature :", 15 characters

// The type object of "Quorl.Python.function", readied on first use (throws on failure).
PyTypeObject &function_type_object();
PyTypeObject &ready_function_type();

inline bool is_function(PyObject *p) noexcept {
    return Py_TYPE(p) == &function_type_object();
}

// The vectorcall entry of every function object (a C++ exception becomes the Python error).
PyObject *function_vectorcall(PyObject *self, PyObject *const *argv, std::size_t nargsf,
                              PyObject *kwnames);

// Renders the "__doc__" of a function object: None (new reference) when no overload has a
// docstring. Throws error_already_set when rendering fails.
class doc_signature_builder {
public:
    static api::object function_doc(function const *f);
    // inspect.Signature of f alone; ValueError when f has overloads.
    static api::object python_signature(function const *f, bool alone);

private:
    struct detail_access;
};

// Small text helpers over the C API; each throws error_already_set when Python fails.
api::object text(char const *s);
api::object text(char const *s, Py_ssize_t n);
api::object format(char const *fmt, api::object const &values); // fmt % values
api::object join(char const *separator, api::object const &sequence);

} // namespace quorl::python::objects
