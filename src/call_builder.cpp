// Calls from C++ with keywords and unpacking: the arguments gathered by Python's rules, then one
// PyObject_Call.
#include "python_compat.hpp"

#include <quorl/python/iterable.hpp>

#include "builtin_wrappers.hpp"

#include <string>

namespace quorl::python::detail {

namespace {

// A str attribute of o as UTF-8, or empty when o has none. The lookup's own failure is not
// the error being reported, so it is dropped.
std::string text_attribute(PyObject *o, char const *name) {
    PyObject *value = PyObject_GetAttrString(o, name);
    if (!value) {
        PyErr_Clear();
        return {};
    }
    api::object owned = take(value);
    char const *utf8 = compat::text_check(value) ? compat::text_as_utf8(value, nullptr) : nullptr;
    if (!utf8)
        PyErr_Clear();
    return utf8 ? utf8 : "";
}

// The callable as the interpreter (3.9 and later) names it in call errors: "module.qualname()",
// without the module for builtins; __name__ stands in for a missing __qualname__ (Python 2's
// functions, bound functions), and "C object" is the name of a callable with neither.
std::string callable_text(PyObject *callable) {
    std::string name = text_attribute(callable, "__qualname__");
    if (name.empty())
        name = text_attribute(callable, "__name__");
    if (name.empty())
        return std::string(PyEval_GetFuncName(callable)) + PyEval_GetFuncDesc(callable);
    std::string module = text_attribute(callable, "__module__");
    if (module.empty() || module == "builtins" || module == "__builtin__")
        return name + "()";
    return module + "." + name + "()";
}

// TypeError "<callable> <what><detail>", as the interpreter words it for the same call.
[[noreturn]] void refuse(api::object const &callable, char const *what, char const *detail = "") {
    std::string name = callable_text(callable.ptr());
    PyErr_Format(PyExc_TypeError, "%s %s%s", name.c_str(), what, detail);
    throw_error_already_set();
}

bool is_keyword_name(PyObject *key) {
    return PyUnicode_Check(key) || compat::text_check(key);
}

} // namespace

call_builder::call_builder(api::object const &callable)
    : m_callable(callable), m_positional(take(PyList_New(0))) {}

void call_builder::add(api::object const &positional) {
    check(PyList_Append(m_positional.ptr(), positional.ptr()));
}

void call_builder::add(args_proxy const &unpacked) {
    PyObject *source = unpacked.value().ptr();
    if (!is_iterable(source))
        refuse(m_callable, "argument after * must be an iterable, not ", Py_TYPE(source)->tp_name);
    api::object iterator = take(PyObject_GetIter(source));
    while (PyObject *item = PyIter_Next(iterator.ptr())) {
        api::object owned = take(item);
        add(owned);
    }
    if (PyErr_Occurred())
        throw_error_already_set();
}

void call_builder::add(kwds_proxy const &unpacked) {
    PyObject *source = unpacked.value().ptr();
    if (PyDict_CheckExact(source)) {
        // The items are held while they are added: the comparison of a str subclass's key can
        // run Python code that changes the dictionary under the walk.
        Py_ssize_t position = 0;
        PyObject *key, *value;
        while (PyDict_Next(source, &position, &key, &value)) {
            api::object held_key(borrowed_reference(key)), held_value(borrowed_reference(value));
            add_keyword(held_key.ptr(), held_value.ptr());
        }
        return;
    }
    // Any other mapping through its own keys() and __getitem__, as f(**m) in Python.
    PyObject *keys_method = PyObject_GetAttrString(source, "keys");
    if (!keys_method) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            throw_error_already_set();
        PyErr_Clear(); // replaced by the TypeError Python raises for f(**not_a_mapping)
        refuse(m_callable, "argument after ** must be a mapping, not ", Py_TYPE(source)->tp_name);
    }
    api::object keys = take(PyObject_CallNoArgs(take(keys_method).ptr()));
    api::object iterator = take(PyObject_GetIter(keys.ptr()));
    while (PyObject *key = PyIter_Next(iterator.ptr())) {
        api::object owned_key = take(key);
        api::object value = take(PyObject_GetItem(source, key));
        add_keyword(key, value.ptr());
    }
    if (PyErr_Occurred())
        throw_error_already_set();
}

void call_builder::add_keyword(char const *name, PyObject *value, PyObject *why) {
    if (!value) {
        api::object text = why ? api::object(borrowed_reference(why))
                               : take(compat::text_from_string(
                                     (std::string("keyword argument '") + name +
                                      "' has no value: write arg(\"" + name + "\") = value")
                                         .c_str()));
        PyErr_SetObject(PyExc_TypeError, text.ptr());
        throw_error_already_set();
    }
    api::object key = take(compat::text_from_string(name));
    add_keyword(key.ptr(), value);
}

void call_builder::add_keyword(PyObject *name, PyObject *value) {
    if (!is_keyword_name(name)) {
        PyErr_SetString(PyExc_TypeError, "keywords must be strings");
        throw_error_already_set();
    }
    if (m_keywords.is_none())
        m_keywords = take(PyDict_New());
    int present = PyDict_Contains(m_keywords.ptr(), name);
    check(present);
    if (present) {
        api::object text = take(PyObject_Str(name));
        char const *utf8 = compat::text_as_utf8(text.ptr(), nullptr);
        if (!utf8)
            throw_error_already_set();
        std::string quoted = std::string("'") + utf8 + "'";
        refuse(m_callable, "got multiple values for keyword argument ", quoted.c_str());
    }
    check(PyDict_SetItem(m_keywords.ptr(), name, value));
}

api::object call_builder::call() const {
    api::object positional = take(PyList_AsTuple(m_positional.ptr()));
    return take(PyObject_Call(m_callable.ptr(), positional.ptr(),
                              m_keywords.is_none() ? nullptr : m_keywords.ptr()));
}

} // namespace quorl::python::detail
