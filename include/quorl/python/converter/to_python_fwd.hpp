// The one place where api::object turns an arbitrary C++ value into a new Python reference.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <string>
#include <string_view>
#include <type_traits>

namespace quorl::python::converter {

// Returns a new reference to a Python object for `value`, or null with the Python error set.
// Built-in values are converted directly here; the registry-based conversion for every other type
// is provided by the converter layer through the to_python_value<T> customisation.
template <class T, class = void> struct to_python_value;

template <class T> struct is_builtin_direct : std::false_type {};

template <class T> inline PyObject* to_python_new_reference(T const& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return PyBool_FromLong(value);
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long>) {
        return compat::int_from_long(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return PyFloat_FromDouble(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return compat::text_from_size(value.data(), static_cast<Py_ssize_t>(value.size()));
    } else if constexpr (std::is_same_v<std::decay_t<T>, char const*> ||
                         std::is_same_v<std::decay_t<T>, char*>) {
        return compat::text_from_string(value);
    } else {
        return to_python_value<T>()(value);
    }
}

} // namespace quorl::python::converter
