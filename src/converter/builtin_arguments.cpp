// Arguments of built-in C++ types from objects of the exact built-in Python types, without walking
// the registry: the values of the objects callers accept inline, and the rest of stage 1.
//
// The result is the built-in converter's, value and errors alike. The shortcut is taken only while
// the registry holds the built-in converter alone for the type (a converter an extension inserts
// or appends makes the chain longer, and the registry decides again) and only for exact int,
// float and str objects, which are never wrapped instances and whose slots cannot be overridden.
#include "python_compat.hpp"

#include <quorl/python/converter/builtin_arguments.hpp>
#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/errors.hpp>

#include "converter/builtin_converters.hpp"
#include "converter/builtin_values.hpp"

#include <limits>
#include <string>
#include <type_traits>

namespace quorl::python::converter {

bool is_known_builtin(PyObject *o) noexcept {
    PyTypeObject *t = Py_TYPE(o);
    return compat::is_exact_int(t) || t == &PyFloat_Type || t == &PyUnicode_Type ||
           t == &PyBytes_Type || t == &PyBool_Type || o == Py_None || t == &PyList_Type ||
           t == &PyTuple_Type || t == &PyDict_Type;
}

builtin_decision decide_not_accepted(builtin_rule rule, PyObject *source) noexcept {
    // A bool is an int to the registry's float converter, bytes text to the wide string's.
    bool const left_to_registry =
        (rule == builtin_rule::floating && Py_IS_TYPE(source, &PyBool_Type)) ||
        (rule == builtin_rule::wstring && Py_IS_TYPE(source, &PyBytes_Type));
    return !left_to_registry && is_known_builtin(source) ? builtin_decision::refuse
                                                         : builtin_decision::undecided;
}

template <class T> T builtin_value(PyObject *source) {
    return detail::builtin_value_of<T>(source);
}

template QUORL_PYTHON_DECL signed char builtin_value<signed char>(PyObject *);
template QUORL_PYTHON_DECL unsigned char builtin_value<unsigned char>(PyObject *);
template QUORL_PYTHON_DECL short builtin_value<short>(PyObject *);
template QUORL_PYTHON_DECL unsigned short builtin_value<unsigned short>(PyObject *);
template QUORL_PYTHON_DECL int builtin_value<int>(PyObject *);
template QUORL_PYTHON_DECL unsigned int builtin_value<unsigned int>(PyObject *);
template QUORL_PYTHON_DECL long builtin_value<long>(PyObject *);
template QUORL_PYTHON_DECL unsigned long builtin_value<unsigned long>(PyObject *);
template QUORL_PYTHON_DECL long long builtin_value<long long>(PyObject *);
template QUORL_PYTHON_DECL unsigned long long builtin_value<unsigned long long>(PyObject *);
template QUORL_PYTHON_DECL float builtin_value<float>(PyObject *);
template QUORL_PYTHON_DECL double builtin_value<double>(PyObject *);
template QUORL_PYTHON_DECL long double builtin_value<long double>(PyObject *);
template QUORL_PYTHON_DECL std::string builtin_value<std::string>(PyObject *);
template QUORL_PYTHON_DECL std::wstring builtin_value<std::wstring>(PyObject *);

void cstring_argument::find(PyObject *source, bool builtin_only) noexcept {
    registration const &r = registered<char>::converters;
    if (source == Py_None) {
        m_value = nullptr;
        m_convertible = true;
    } else if (builtin_only && Py_IS_TYPE(source, compat::text_type())) {
        // Text without a UTF-8 form (lone surrogates) has no buffer: not convertible.
        m_value = compat::text_as_utf8(source, nullptr);
        if (!m_value)
            PyErr_Clear();
        m_convertible = m_value != nullptr;
    } else if (builtin_only && is_known_builtin(source)) {
        m_convertible = false;
    } else {
        void *p = get_lvalue_from_python(source, r);
        m_value = static_cast<char const *>(p);
        m_convertible = p != nullptr;
    }
}

} // namespace quorl::python::converter
