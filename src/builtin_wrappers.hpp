// Private helpers of the built-in type wrappers.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/object.hpp>

#include "capi.hpp"

namespace quorl::python::detail {

// An integer result; -1 is a failure only when an error is pending (-1 can be a value).
inline Py_ssize_t as_ssize(api::object const &x) {
    Py_ssize_t n = compat::read_ssize(x.ptr());
    if (n == -1 && PyErr_Occurred())
        throw_error_already_set();
    return n;
}

// self.name(args...): the attribute looked up on the object, so overrides in subclasses are
// honoured, exactly as attr(name)(args...), but called without a proxy, an argument tuple or a
// format string.
template <class... A>
api::object call_method(api::object const &self, char const *name, A const &...args) {
    handle<> method_name(compat::text_intern(name));
    PyObject *stack[] = {self.ptr(), args.ptr()...};
    return detail::take(
        PyObject_VectorcallMethod(method_name.get(), stack, 1 + sizeof...(A), nullptr));
}

// A new list or tuple (`type` is PyList_Type or PyTuple_Type) of n slots each holding None, or
// null with ValueError for a negative n.
PyObject *none_slots(PyTypeObject *type, Py_ssize_t n);

// Results extracted through the registered from-Python conversions of bool and long.
bool extract_bool(api::object const &x);
long extract_long(api::object const &x);

} // namespace quorl::python::detail
