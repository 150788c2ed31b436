// Keyword names and default values for def: arg("a"), arg("b") = 1, (arg("a"), arg("b") = 1);
// parameter kinds: (arg("a"), pos_only(), arg("b"), kw_only(), arg("c") = 1) makes `a`
// positional-only and `c` keyword-only; star_args and star_kwargs as the last parameter types
// take the extra positional arguments (a tuple) and the extra keyword arguments (a dict).
#pragma once

#include <quorl/python/dict.hpp>
#include <quorl/python/object/function.hpp>
#include <quorl/python/tuple.hpp>

#include <cstddef>
#include <utility>

namespace quorl::python {

namespace detail {

using keyword_range = std::pair<keyword const *, keyword const *>;

// N keyword descriptors naming the last N parameters of a function, in order.
struct pos_only_t {};
struct kw_only_t;

template <std::size_t N> struct keywords {
    keyword elements[N];
    bool keyword_only_next = false; // a kw_only() marker waits for the next name

    keyword_range range() const noexcept { return {elements, elements + N}; }

    // As keyword arguments of a call from C++: a name without a value, or one whose value could
    // not be converted, makes the call a TypeError before anything is called.
    void add_to(call_builder &builder) const {
        for (keyword const &k : elements)
            builder.add_keyword(k.name, k.default_value.get(), k.default_error.get());
    }

    // (arg("a"), arg("b")): appends one more descriptor.
    keywords<N + 1> operator,(keywords<1> const &next) const {
        return append(next.elements[0], std::make_index_sequence<N>());
    }
    // (arg("a"), pos_only()): the parameters named so far are positional-only.
    keywords operator,(pos_only_t) const {
        keywords result = *this;
        result.elements[N - 1].flags |= ends_positional_only;
        return result;
    }
    // (arg("a"), kw_only(), arg("b")): the parameters named from here on are keyword-only.
    keywords operator,(kw_only_t const &) const {
        keywords result = *this;
        result.keyword_only_next = true;
        return result;
    }

private:
    template <std::size_t... I>
    keywords<N + 1> append(keyword const &next, std::index_sequence<I...>) const {
        keywords<N + 1> result{{elements[I]..., next}};
        if (keyword_only_next)
            result.elements[N].flags |= starts_keyword_only;
        return result;
    }
};

struct kw_only_t {
    // (kw_only(), arg("a"), ...): every named parameter is keyword-only.
    keywords<1> operator,(keywords<1> const &next) const {
        keywords<1> result = next;
        result.elements[0].flags |= starts_keyword_only;
        return result;
    }
};

// The number of descriptors in T when T is keywords<N> (or arg), otherwise 0.
template <class T> struct keyword_count : std::integral_constant<std::size_t, 0> {};
template <std::size_t N>
struct keyword_count<keywords<N>> : std::integral_constant<std::size_t, N> {};

} // namespace detail

// One keyword name; `= value` gives it a default (converted to a Python object at once). In a
// call from C++ into Python, `f(1, arg("x") = 2)` passes the value as the keyword argument x.
class arg : public detail::keywords<1> {
public:
    explicit arg(char const *name) noexcept { elements[0].name = name; }

    // Only objects of the parameter's own Python type or of a subclass (float for double, the
    // class for a class): no implicit conversion, no number protocol, no bytes as text. A
    // parameter whose Python type is not known (an optional, a variant) is not checked.
    arg &noconvert(bool exact = true) noexcept {
        set_flag(detail::converts_exactly, exact);
        return *this;
    }
    // none(false): None is refused, also where the parameter would take it (a pointer, a
    // std::optional, a std::function, object).
    arg &none(bool allowed = true) noexcept {
        set_flag(detail::refuses_none, !allowed);
        return *this;
    }

    template <class T> arg &operator=(T const &value) {
        if constexpr (is_object_v<T> || detail::is_proxy<T>::value) {
            api::object converted = detail::as_object(value);
            detail::set_default(elements[0], compat::new_ref(converted.ptr()));
        } else {
            detail::set_default(elements[0], converter::to_python_new_reference(value));
        }
        return *this;
    }

private:
    void set_flag(detail::keyword_flags flag, bool on) noexcept {
        elements[0].flags =
            static_cast<unsigned char>(on ? elements[0].flags | flag : elements[0].flags & ~flag);
    }
};

// Marks the parameters named before it positional-only (Python's `/`).
inline detail::pos_only_t pos_only() noexcept {
    return {};
}
// Marks the parameters named after it keyword-only (Python's `*`).
inline detail::kw_only_t kw_only() noexcept {
    return {};
}

// The trailing `*args` of a typed function: a tuple of the positional arguments beyond the named
// parameters.
class star_args : public tuple {
public:
    using tuple::tuple;
    star_args() = default;
};
// The trailing `**kwargs` of a typed function: a dict of the keyword arguments that name no
// parameter (positional-only names included).
class star_kwargs : public dict {
public:
    using dict::dict;
    star_kwargs() = default;
};

namespace detail {
template <> struct call_part_of<arg> : std::integral_constant<call_part, call_part::keyword> {};
// A keyword group, f((arg("a") = 1, arg("b") = 2)), is its keywords in order.
template <std::size_t N>
struct call_part_of<keywords<N>> : std::integral_constant<call_part, call_part::keyword> {};
} // namespace detail

namespace objects {
template <> struct star_parameter_of<star_args> : std::integral_constant<unsigned, 1> {};
template <> struct star_parameter_of<star_kwargs> : std::integral_constant<unsigned, 2> {};
} // namespace objects

namespace converter {
template <>
struct object_manager_traits<star_args> : pytype_object_manager_traits<&PyTuple_Type, star_args> {
};
template <>
struct object_manager_traits<star_kwargs>
    : pytype_object_manager_traits<&PyDict_Type, star_kwargs> {};
} // namespace converter

} // namespace quorl::python
