// Operators on api::object: each is one call of the Python C API.
#include "python_compat.hpp"

#include "capi.hpp"
#include <quorl/python/object_operators.hpp>

namespace quorl::python::api {

namespace {
// Gives C++ expressions on api::object the meaning they have in Python. A binary operator passes
// the operands' pointers to the C API, and detail::take adopts the new reference or throws if the
// call failed. The six comparisons share one helper and return an object, not a bool, since a
// Python comparison may yield any object. The augmented forms go through rebind, which points the
// left operand at whatever the in-place call returned.
object compare(object const &l, object const &r, int op) {
    return detail::take(PyObject_RichCompare(l.ptr(), r.ptr(), op));
}
object &rebind(object &l, PyObject *result) {
    // Adopt first: on failure this throws and the left operand keeps its old referent.
    object value = detail::take(result);
    // The result may be the left object itself or another one. A list extended by += comes back as
    // the same list, so its other holders see the change; with l holding 5, l += 3 yields 8 and
    // other holders keep 5.
    l = value;
    return l;
}
} // namespace

object operator<(object const &l, object const &r) {
    return compare(l, r, Py_LT);
}
// Asks for <= itself instead of negating >: for the sets {1} and {2} both are False.
object operator<=(object const &l, object const &r) {
    return compare(l, r, Py_LE);
}
object operator==(object const &l, object const &r) {
    return compare(l, r, Py_EQ);
}
object operator!=(object const &l, object const &r) {
    return compare(l, r, Py_NE);
}
object operator>(object const &l, object const &r) {
    return compare(l, r, Py_GT);
}
object operator>=(object const &l, object const &r) {
    return compare(l, r, Py_GE);
}

object operator+(object const &l, object const &r) {
    return detail::take(PyNumber_Add(l.ptr(), r.ptr()));
}
object operator-(object const &l, object const &r) {
    return detail::take(PyNumber_Subtract(l.ptr(), r.ptr()));
}
object operator*(object const &l, object const &r) {
    return detail::take(PyNumber_Multiply(l.ptr(), r.ptr()));
}
object operator/(object const &l, object const &r) {
    // Floor division in a Python 3 build, so -7 / 2 gives -4 and 7.0 / 2 gives 3.0; classic
    // division in a Python 2 build, where 7.0 / 2 gives 3.5.
    return detail::take(compat::number_divide(l.ptr(), r.ptr()));
}
// The remainder takes the sign of the divisor: -7 % 3 gives 2, where C++ gives -1 for ints.
object operator%(object const &l, object const &r) {
    return detail::take(PyNumber_Remainder(l.ptr(), r.ptr()));
}
object operator<<(object const &l, object const &r) {
    return detail::take(PyNumber_Lshift(l.ptr(), r.ptr()));
}
object operator>>(object const &l, object const &r) {
    return detail::take(PyNumber_Rshift(l.ptr(), r.ptr()));
}
object operator&(object const &l, object const &r) {
    return detail::take(PyNumber_And(l.ptr(), r.ptr()));
}
object operator^(object const &l, object const &r) {
    return detail::take(PyNumber_Xor(l.ptr(), r.ptr()));
}
object operator|(object const &l, object const &r) {
    return detail::take(PyNumber_Or(l.ptr(), r.ptr()));
}

object &operator+=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceAdd(l.ptr(), r.ptr()));
}
object &operator-=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceSubtract(l.ptr(), r.ptr()));
}
object &operator*=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceMultiply(l.ptr(), r.ptr()));
}
object &operator/=(object &l, object const &r) {
    // Has to stay the same kind of division as operator/, or l /= r and l = l / r would differ.
    return rebind(l, compat::number_inplace_divide(l.ptr(), r.ptr()));
}
object &operator%=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceRemainder(l.ptr(), r.ptr()));
}
object &operator<<=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceLshift(l.ptr(), r.ptr()));
}
object &operator>>=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceRshift(l.ptr(), r.ptr()));
}
object &operator&=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceAnd(l.ptr(), r.ptr()));
}
object &operator^=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceXor(l.ptr(), r.ptr()));
}
object &operator|=(object &l, object const &r) {
    return rebind(l, PyNumber_InPlaceOr(l.ptr(), r.ptr()));
}

} // namespace quorl::python::api
