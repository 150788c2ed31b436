// Arguments of built-in C++ types from objects of the exact built-in Python types, without walking
// the registry: the values of the objects callers accept inline, and the rest of stage 1.
//
// The result is the built-in converter's, value and errors alike. The shortcut is taken only while
// the registry holds the built-in converter alone for the type (a converter an extension inserts
// or appends makes the chain longer, and the registry decides again) and only for exact int,
// float and str objects, which are never wrapped instances and whose slots cannot be overridden.
#include <quorl/python/converter/builtin_arguments.hpp>
#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/errors.hpp>

#include "converter/builtin_converters.hpp"

#include <limits>
#include <string>
#include <type_traits>

namespace quorl::python::converter {

namespace {

// Objects of these exact types are never wrapped instances, and every built-in rule decides on
// them by type alone. Each rule says which of them it matches (converted here) and which it
// rejects; any other object goes to the registry.
bool is_known_builtin(PyObject *o) noexcept {
    PyTypeObject *t = Py_TYPE(o);
    return compat::is_exact_int(t) || t == &PyFloat_Type || t == &PyUnicode_Type ||
           t == &PyBytes_Type || t == &PyBool_Type || o == Py_None || t == &PyList_Type ||
           t == &PyTuple_Type || t == &PyDict_Type;
}

// Integers: Python's own conversion to the widest type of the same signedness, then the range
// check. By type, not by size: long long reads with PyLong_AsLongLong (its own error text) even
// where it is as wide as long, as the built-in converter does.
template <class T> T integer_value(PyObject *o) {
    if constexpr (std::is_same_v<T, long long>) {
        long long v = compat::read_long_long(o);
        if (v == -1 && PyErr_Occurred())
            throw_error_already_set();
        return v;
    } else if constexpr (std::is_same_v<T, unsigned long long>) {
        unsigned long long v = compat::read_unsigned_long_long(o);
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            throw_error_already_set();
        return v;
    } else if constexpr (std::is_signed_v<T>) {
        long v = compat::read_long(o);
        if (v == -1 && PyErr_Occurred())
            throw_error_already_set();
        return narrow<T>(v);
    } else {
        unsigned long v = compat::read_unsigned_long(o);
        if (v == static_cast<unsigned long>(-1) && PyErr_Occurred())
            throw_error_already_set();
        return narrow<T>(v);
    }
}

// Floating point from an exact float (read directly) or an exact int (its float value, which is
// what int's nb_float produces, OverflowError included).
template <class T> T floating_value(PyObject *o) {
    if (Py_IS_TYPE(o, &PyFloat_Type))
        return static_cast<T>(PyFloat_AS_DOUBLE(o));
    double v = compat::read_int_as_double(o);
    if (v == -1.0 && PyErr_Occurred())
        throw_error_already_set();
    return static_cast<T>(v);
}

// std::string from an exact str: its UTF-8 form (the same bytes and the same UnicodeEncodeError
// as the built-in converter's encoding), without an intermediate bytes object.
std::string string_value(PyObject *o) {
    Py_ssize_t n;
    char const *p = compat::text_as_utf8(o, &n);
    if (!p)
        throw_error_already_set();
    return std::string(p, static_cast<std::size_t>(n));
}

template <class T> T value_of(PyObject *o) {
    if constexpr (std::is_floating_point_v<T>)
        return floating_value<T>(o);
    else if constexpr (std::is_same_v<T, std::string>)
        return string_value(o);
    else if constexpr (std::is_same_v<T, std::wstring>)
        return wstring_of_text(o); // bytes are decoded by the registry's converter
    else
        return integer_value<T>(o);
}

} // namespace

template <class T> T builtin_value(PyObject *source) {
    return value_of<T>(source);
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

namespace {

// Whether a type's rule refuses an object of one of the exact built-in types outright.
bool rejects(builtin_argument kind, PyObject *o) noexcept {
    switch (kind) {
    // bool is an int to the registry's float converter: left to it.
    case builtin_argument::floating:
    case builtin_argument::double_:
    case builtin_argument::long_double:
        return !Py_IS_TYPE(o, &PyBool_Type);
    case builtin_argument::wstring:
        return !Py_IS_TYPE(o, &PyBytes_Type);
    default:
        return true;
    }
}

} // namespace

rvalue_from_python_stage1_data
builtin_argument_stage1(PyObject *source, registration const &converters, builtin_argument kind) {
    bool const builtin_only = converters.m_rvalue_links && !converters.m_rvalue_links->next;
    if (builtin_only && is_known_builtin(source) && rejects(kind, source))
        return {nullptr, nullptr};
    return rvalue_from_python_stage1(source, converters);
}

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
