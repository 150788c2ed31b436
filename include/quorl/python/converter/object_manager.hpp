// object_manager_traits<T>: how arguments and extractions of object types (api::object and the
// value classes derived from it) admit and adopt a Python object.
#pragma once

#include <quorl/python/object_core.hpp>

#include <type_traits>

namespace quorl::python::converter {

// Specialise for a value class derived from api::object:
//   static bool check(PyObject*)            whether the object is admitted (no error set);
//   static T borrow(PyObject* borrowed)     the value class referring to it (takes a reference);
//   static PyTypeObject const* get_pytype() the Python type admitted, or null.
template <class T, class = void> struct object_manager_traits {
    static constexpr bool is_specialized = false;
};

template <> struct object_manager_traits<api::object> {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *) noexcept { return true; }
    static api::object borrow(PyObject *p) { return api::object(borrowed(p)); }
    static PyTypeObject const *get_pytype() noexcept { return nullptr; }
};

template <class T>
inline constexpr bool is_object_manager_v =
    object_manager_traits<std::remove_cv_t<std::remove_reference_t<T>>>::is_specialized;

} // namespace quorl::python::converter
