// Operators on api::object: comparisons, arithmetic, bitwise and in-place forms, each one call
// of the Python C API. Mixed operands (obj + 1, 1 < obj) convert the C++ side to an object first.
#pragma once

#include <quorl/python/object_core.hpp>

namespace quorl::python::api {

// Comparisons return the Python result as an object, not a C++ bool, because a Python class may
// return anything from them. An if statement then goes through object's explicit operator bool,
// which can throw as well. Chaining differs from Python: a < b < c compares the result of a < b
// with c.
QUORL_PYTHON_DECL object operator<(object const &l, object const &r);
QUORL_PYTHON_DECL object operator<=(object const &l, object const &r);
QUORL_PYTHON_DECL object operator==(object const &l, object const &r);
// Equality is Python's ==, which may run user code; to test whether two objects are the same one,
// compare their ptr() values.
QUORL_PYTHON_DECL object operator!=(object const &l, object const &r);
QUORL_PYTHON_DECL object operator>(object const &l, object const &r);
QUORL_PYTHON_DECL object operator>=(object const &l, object const &r);

QUORL_PYTHON_DECL object operator+(object const &l, object const &r);
QUORL_PYTHON_DECL object operator-(object const &l, object const &r);
QUORL_PYTHON_DECL object operator*(object const &l, object const &r);
// Floor division in the Python 3 build.
QUORL_PYTHON_DECL object operator/(object const &l, object const &r);
// Follows Python's rules, not C++'s: -7 % 3 gives 2 for Python ints, where C++ gives -1, and a str
// on the left is formatted.
QUORL_PYTHON_DECL object operator%(object const &l, object const &r);
QUORL_PYTHON_DECL object operator<<(object const &l, object const &r);
QUORL_PYTHON_DECL object operator>>(object const &l, object const &r);
// C++ precedence still applies to &, ^ and |: a & b == c groups as a & (b == c), while Python
// reads it as (a & b) == c. Parentheses are needed to get the Python meaning.
QUORL_PYTHON_DECL object operator&(object const &l, object const &r);
QUORL_PYTHON_DECL object operator^(object const &l, object const &r);
QUORL_PYTHON_DECL object operator|(object const &l, object const &r);

// In-place: the left operand is rebound to the result, and unchanged when the operation fails.
QUORL_PYTHON_DECL object &operator+=(object &l, object const &r);
// A mutable referent may be changed in place, so other objects sharing it see the change; an
// immutable one such as an int is replaced in l alone.
QUORL_PYTHON_DECL object &operator-=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator*=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator/=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator%=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator<<=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator>>=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator&=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator^=(object &l, object const &r);
QUORL_PYTHON_DECL object &operator|=(object &l, object const &r);

} // namespace quorl::python::api

namespace quorl::python::detail {
// Mixed operands: at least one side behaves like an object, and the pair is not (object, object),
// which the exported functions take directly.
template <class L, class R>
inline constexpr bool mixed_operands_v = (is_object_like_v<L> ||
                                          is_object_like_v<R>)&&!(std::is_same_v<L, api::object> &&
                                                                  std::is_same_v<R, api::object>);
// The enabled type is int so that templates can default the parameter to 0. Classes derived from
// object, such as str, count as mixed; once both sides are converted to plain object the condition
// is false, so the inner call reaches the exported operator instead of recursing.
template <class L, class R> using if_mixed = std::enable_if_t<mixed_operands_v<L, R>, int>;
// Tests only the right operand, since the left is already an object &. A derived class still
// passes through as_object.
template <class R> using if_not_object = std::enable_if_t<!std::is_same_v<R, api::object>, int>;
} // namespace quorl::python::detail

namespace quorl::python::api {

// Mixed forms: each converts both sides and calls the exported operator.
template <class L, class R, detail::if_mixed<L, R> = 0> object operator<(L const &l, R const &r) {
    // The temporaries from as_object own their references until the full expression ends, so both
    // operands outlive the call.
    return detail::as_object(l) < detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator<=(L const &l, R const &r) {
    return detail::as_object(l) <= detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator==(L const &l, R const &r) {
    return detail::as_object(l) == detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator!=(L const &l, R const &r) {
    return detail::as_object(l) != detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator>(L const &l, R const &r) {
    return detail::as_object(l) > detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator>=(L const &l, R const &r) {
    return detail::as_object(l) >= detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator+(L const &l, R const &r) {
    // For obj + "abc", R is char[4]; as_object then picks object's char const * constructor,
    // because the value template rejects types that decay to pointers.
    return detail::as_object(l) + detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator-(L const &l, R const &r) {
    // Operand order is kept: 10 - obj makes 10 the left Python operand.
    return detail::as_object(l) - detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator*(L const &l, R const &r) {
    return detail::as_object(l) * detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator/(L const &l, R const &r) {
    return detail::as_object(l) / detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator%(L const &l, R const &r) {
    return detail::as_object(l) % detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator<<(L const &l, R const &r) {
    // For shifts C++17 converts the left side before the right; for operators such as + the order
    // is unspecified, which matters when reading a proxy runs Python code.
    return detail::as_object(l) << detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator>>(L const &l, R const &r) {
    return detail::as_object(l) >> detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator&(L const &l, R const &r) {
    return detail::as_object(l) & detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator^(L const &l, R const &r) {
    return detail::as_object(l) ^ detail::as_object(r);
}
template <class L, class R, detail::if_mixed<L, R> = 0> object operator|(L const &l, R const &r) {
    return detail::as_object(l) | detail::as_object(r);
}

template <class R, detail::if_not_object<R> = 0> object &operator+=(object &l, R const &r) {
    // The right side is converted first, so if that throws, l is untouched. The returned reference
    // is to l itself, not to the temporary, and stays valid after the call.
    return l += detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator-=(object &l, R const &r) {
    return l -= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator*=(object &l, R const &r) {
    return l *= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator/=(object &l, R const &r) {
    return l /= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator%=(object &l, R const &r) {
    return l %= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator<<=(object &l, R const &r) {
    return l <<= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator>>=(object &l, R const &r) {
    return l >>= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator&=(object &l, R const &r) {
    return l &= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator^=(object &l, R const &r) {
    return l ^= detail::as_object(r);
}
template <class R, detail::if_not_object<R> = 0> object &operator|=(object &l, R const &r) {
    // A proxy cannot be the left operand here, because it would convert to a temporary object,
    // which does not bind to object &.
    return l |= detail::as_object(r);
}

} // namespace quorl::python::api
