// Keyword names and default values for def: arg("a"), arg("b") = 1, (arg("a"), arg("b") = 1).
#pragma once

#include <quorl/python/object/function.hpp>

#include <cstddef>
#include <utility>

namespace quorl::python {

namespace detail {

using keyword_range = std::pair<keyword const *, keyword const *>;

// N keyword descriptors naming the last N parameters of a function, in order.
template <std::size_t N> struct keywords {
    keyword elements[N];

    keyword_range range() const noexcept { return {elements, elements + N}; }

    // (arg("a"), arg("b")): appends one more descriptor.
    keywords<N + 1> operator,(keywords<1> const &next) const {
        return append(next.elements[0], std::make_index_sequence<N>());
    }

private:
    template <std::size_t... I>
    keywords<N + 1> append(keyword const &next, std::index_sequence<I...>) const {
        return {{elements[I]..., next}};
    }
};

// The number of descriptors in T when T is keywords<N> (or arg), otherwise 0.
template <class T> struct keyword_count : std::integral_constant<std::size_t, 0> {};
template <std::size_t N>
struct keyword_count<keywords<N>> : std::integral_constant<std::size_t, N> {};

} // namespace detail

// One keyword name; `= value` gives it a default (converted to a Python object at once).
class arg : public detail::keywords<1> {
public:
    explicit arg(char const *name) noexcept { elements[0].name = name; }

    template <class T> arg &operator=(T const &value) {
        if constexpr (is_object_v<T> || detail::is_proxy<T>::value) {
            api::object converted = detail::as_object(value);
            detail::set_default(elements[0], Py_NewRef(converted.ptr()));
        } else {
            detail::set_default(elements[0], converter::to_python_new_reference(value));
        }
        return *this;
    }
};

} // namespace quorl::python
