// Operators on api::object: each is one call of the Python C API.
#include <quorl/python/object_operators.hpp>

namespace quorl::python::api {

namespace {
object adopt(PyObject *result) {
    return object(reinterpret_cast<detail::new_reference_t *>(result));
}
object compare(object const &l, object const &r, int op) {
    return adopt(PyObject_RichCompare(l.ptr(), r.ptr(), op));
}
object &rebind(object &l, PyObject *result) {
    // Adopt first: on failure this throws and the left operand keeps its old referent.
    object value = adopt(result);
    l = value;
    return l;
}
} // namespace

object operator<(object const &l, object const &r) {
    return compare(l, r, Py_LT);
}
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
    return adopt(PyNumber_Add(l.ptr(), r.ptr()));
}
object operator-(object const &l, object const &r) {
    return adopt(PyNumber_Subtract(l.ptr(), r.ptr()));
}
object operator*(object const &l, object const &r) {
    return adopt(PyNumber_Multiply(l.ptr(), r.ptr()));
}
object operator/(object const &l, object const &r) {
    return adopt(compat::number_divide(l.ptr(), r.ptr()));
}
object operator%(object const &l, object const &r) {
    return adopt(PyNumber_Remainder(l.ptr(), r.ptr()));
}
object operator<<(object const &l, object const &r) {
    return adopt(PyNumber_Lshift(l.ptr(), r.ptr()));
}
object operator>>(object const &l, object const &r) {
    return adopt(PyNumber_Rshift(l.ptr(), r.ptr()));
}
object operator&(object const &l, object const &r) {
    return adopt(PyNumber_And(l.ptr(), r.ptr()));
}
object operator^(object const &l, object const &r) {
    return adopt(PyNumber_Xor(l.ptr(), r.ptr()));
}
object operator|(object const &l, object const &r) {
    return adopt(PyNumber_Or(l.ptr(), r.ptr()));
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
