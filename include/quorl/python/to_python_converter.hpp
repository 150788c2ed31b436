// to_python_converter<T, Converter>(): registers how values of T become Python objects.
#pragma once

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/converter/to_python_value.hpp>

#include <type_traits>

namespace quorl::python {

namespace converter::detail {

template <class C, class = void> struct has_get_pytype : std::false_type {};
template <class C>
struct has_get_pytype<C, std::void_t<decltype(C::get_pytype())>> : std::true_type {};

template <class Converter> constexpr pytype_function pytype_of_converter() {
    if constexpr (has_get_pytype<Converter>::value)
        return &Converter::get_pytype;
    else
        return nullptr;
}

} // namespace converter::detail

// Converter provides `static PyObject* convert(T const&)`, returning a new reference or null with
// the Python error set, and optionally `static PyTypeObject const* get_pytype()` for signatures.
// A second registration for the same T issues a warning and is ignored.
template <class T, class Converter> void to_python_converter() {
    static_assert(std::is_same_v<T, std::remove_cv_t<std::remove_reference_t<T>>>,
                  "to_python_converter<T, C>: T is the bare value type");
    static_assert(std::is_invocable_r_v<PyObject *, decltype(&Converter::convert), T const &>,
                  "to_python_converter<T, C>: C needs static PyObject* convert(T const&)");
    static_assert(converter::detail::converts_via_registry<T>::value,
                  "to_python_converter<T, C>: T is a built-in type (number, string, pointer, "
                  "object) that converts to Python directly; its conversion cannot be replaced");
    converter::registry::insert(
        [](void const *source) -> PyObject * {
            return Converter::convert(*static_cast<T const *>(source));
        },
        type_id<T>(), converter::detail::pytype_of_converter<Converter>());
}

} // namespace quorl::python
