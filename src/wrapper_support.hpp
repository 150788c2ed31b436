// Private helpers of the built-in type wrappers.
#pragma once

#include <quorl/python/object.hpp>

namespace quorl::python::detail {

// A raw result of the C API as an adoption tag: a new reference, null when the call failed.
inline new_reference_t *new_reference(PyObject *p) noexcept {
    return reinterpret_cast<new_reference_t *>(p);
}
inline borrowed_reference_t *borrowed_reference(PyObject *p) noexcept {
    return reinterpret_cast<borrowed_reference_t *>(p);
}

// Throws error_already_set for the -1 of a failed C API call.
inline void check_status(int status) {
    if (status == -1)
        throw_error_already_set();
}

// A new reference as an api::object; null throws error_already_set.
inline api::object adopt(PyObject *p) {
    return api::object(new_reference(p));
}

// An integer result; -1 is a failure only when an error is pending (-1 can be a value).
inline Py_ssize_t as_ssize(api::object const &x) {
    Py_ssize_t n = PyLong_AsSsize_t(x.ptr());
    if (n == -1 && PyErr_Occurred())
        throw_error_already_set();
    return n;
}

// self.name(args...): the attribute looked up on the object, so overrides in subclasses are
// honoured, exactly as attr(name)(args...), but called without a proxy, an argument tuple or a
// format string.
template <class... A>
api::object call_method(api::object const &self, char const *name, A const &...args) {
    handle<> method_name(PyUnicode_InternFromString(name));
    PyObject *stack[] = {self.ptr(), args.ptr()...};
    return adopt(PyObject_VectorcallMethod(method_name.get(), stack, 1 + sizeof...(A), nullptr));
}

// Results extracted through the registered from-Python conversions of bool and long.
bool extract_bool(api::object const &x);
long extract_long(api::object const &x);

} // namespace quorl::python::detail
