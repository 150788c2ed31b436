// Keyword names and default values for def: arg("a"), arg("b") = 1, (arg("a"), arg("b") = 1).
#pragma once

#include <quorl/python/object/function.hpp>

#include <array>
#include <cstddef>
#include <utility>

namespace quorl::python {

namespace detail {

// N keyword descriptors naming the last N parameters of a function, in order.
template <std::size_t N> struct keywords {
    std::array<keyword, N> elements;

    std::pair<keyword const*, keyword const*> range() const noexcept {
        return {elements.data(), elements.data() + N};
    }

    // (arg("a"), arg("b")): appends one more descriptor.
    keywords<N + 1> operator,(keywords<1> const& next) const {
        keywords<N + 1> result;
        for (std::size_t i = 0; i < N; ++i) result.elements[i] = elements[i];
        result.elements[N] = next.elements[0];
        return result;
    }
};

// The number of descriptors in T when T is keywords<N> (or arg), otherwise 0.
template <class T> struct keyword_count : std::integral_constant<std::size_t, 0> {};
template <std::size_t N> struct keyword_count<keywords<N>> : std::integral_constant<std::size_t, N> {};

} // namespace detail

// One keyword name; `= value` gives it a default (converted to a Python object at once).
class arg : public detail::keywords<1> {
public:
    explicit arg(char const* name) noexcept { elements[0].name = name; }

    template <class T> arg& operator=(T const& value) {
        api::object converted = detail::as_object(value);
        elements[0].default_value = handle<>(borrowed(converted.ptr()));
        return *this;
    }
};

} // namespace quorl::python
