// The object protocol: direct calls of the C API, failures become error_already_set.
#include "python_compat.hpp"

#include "capi.hpp"
#include <quorl/python/object_protocol.hpp>

namespace quorl::python::api {

namespace {
// Maps Python's attribute, item and slice syntax onto C API calls. Reads hand a new reference to
// detail::take, while writes and deletions hand a status to detail::check; both throw on failure.
// The getattr forms with a default share this helper, which turns only an AttributeError into that
// default.
object default_on_attribute_error(PyObject *result, object const &default_) {
    if (result)
        return object(reinterpret_cast<detail::new_non_null_reference_t *>(result));
    // A property that raises ValueError must reach the caller. An AttributeError raised inside a
    // property cannot be told from a missing attribute and gives the default too.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError))
        throw_error_already_set();
    // Left pending, the error would surface in a later, unrelated API call.
    PyErr_Clear();
    return default_;
}
} // namespace

object getattr(object const &target, object const &key) {
    return detail::take(PyObject_GetAttr(target.ptr(), key.ptr()));
}
object getattr(object const &target, object const &key, object const &default_) {
    return default_on_attribute_error(PyObject_GetAttr(target.ptr(), key.ptr()), default_);
}
object getattr(object const &target, char const *key) {
    return detail::take(PyObject_GetAttrString(target.ptr(), key));
}
object getattr(object const &target, char const *key, object const &default_) {
    return default_on_attribute_error(PyObject_GetAttrString(target.ptr(), key), default_);
}

void setattr(object const &target, object const &key, object const &value) {
    detail::check(PyObject_SetAttr(target.ptr(), key.ptr(), value.ptr()));
}
void setattr(object const &target, char const *key, object const &value) {
    detail::check(PyObject_SetAttrString(target.ptr(), key, value.ptr()));
}
void delattr(object const &target, object const &key) {
    // A null value makes the setter delete the attribute; storing None needs setattr with the None
    // object.
    detail::check(PyObject_SetAttr(target.ptr(), key.ptr(), nullptr));
}
void delattr(object const &target, char const *key) {
    detail::check(PyObject_SetAttrString(target.ptr(), key, nullptr));
}

object getitem(object const &target, object const &key) {
    return detail::take(PyObject_GetItem(target.ptr(), key.ptr()));
}
void setitem(object const &target, object const &key, object const &value) {
    detail::check(PyObject_SetItem(target.ptr(), key.ptr(), value.ptr()));
}
void delitem(object const &target, object const &key) {
    detail::check(PyObject_DelItem(target.ptr(), key.ptr()));
}

// Empty handles are open ends.
object getslice(object const &target, handle<> const &begin, handle<> const &end) {
    // An empty handle gives a null bound: with begin empty and end 2, "hello" yields "he".
    return detail::take(compat::get_slice(target.ptr(), begin.get(), end.get()));
}
void setslice(object const &target, handle<> const &begin, handle<> const &end,
              object const &value) {
    // On a list the value may have another length: [1, 2, 3, 4] with 1:3 set to [9] becomes [1, 9,
    // 4].
    detail::check(compat::set_slice(target.ptr(), begin.get(), end.get(), value.ptr()));
}
void delslice(object const &target, handle<> const &begin, handle<> const &end) {
    // The null value selects deletion in set_slice.
    detail::check(compat::set_slice(target.ptr(), begin.get(), end.get(), nullptr));
}

} // namespace quorl::python::api
