// The object-manager traits of the value classes over one built-in Python type (str, list, dict,
// tuple, long_, slice): parameters of those types admit instances of the type and its subclasses.
#pragma once

#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/object_manager.hpp>

namespace quorl::python::converter {

template <PyTypeObject *Type, class T> struct pytype_object_manager_traits {
    static constexpr bool is_specialized = true;
    // A type-pointer test: no __class__ or __instancecheck__ lookup, so no Python code runs.
    static bool check(PyObject *source) noexcept { return PyObject_TypeCheck(source, Type); }
    // Checked again with pytype_check: TypeError "Expecting an object of type ..." otherwise.
    static T borrow(PyObject *source) { return T(python::borrowed(pytype_check(Type, source))); }
    static PyTypeObject const *get_pytype() noexcept { return Type; }
};

} // namespace quorl::python::converter
