// dict: exact dictionaries through the concrete C API, everything else through attribute calls.
#include "python_compat.hpp"

#include <quorl/python/dict.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

namespace {
bool is_exact_dict(api::object const &self) noexcept {
    return PyDict_CheckExact(self.ptr());
}
} // namespace

new_reference_t *dict_base::call(api::object const &data) {
    return new_reference(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&PyDict_Type),
                                                      data.ptr(), nullptr));
}

dict_base::dict_base() : api::object(new_reference(PyDict_New())) {}
dict_base::dict_base(api::object const &data) : api::object(call(data)) {}

void dict_base::clear() {
    if (is_exact_dict(*this))
        PyDict_Clear(ptr());
    else
        call_method(*this, "clear");
}

dict dict_base::copy() {
    if (is_exact_dict(*this))
        return dict(new_reference(PyDict_Copy(ptr())));
    return dict(borrowed_reference(call_method(*this, "copy").ptr()));
}

api::object dict_base::get(api::object const &k) const {
    if (is_exact_dict(*this)) {
        // A missing key and a key that cannot be hashed (TypeError) give None; every other
        // failure of the lookup (KeyboardInterrupt or MemoryError from __hash__ or __eq__)
        // propagates.
        PyObject *item = PyDict_GetItemWithError(ptr(), k.ptr());
        if (!item && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_TypeError))
                throw_error_already_set();
            PyErr_Clear();
        }
        return item ? api::object(borrowed_reference(item)) : api::object();
    }
    return call_method(*this, "get", k);
}

api::object dict_base::get(api::object const &k, api::object const &d) const {
    return call_method(*this, "get", k, d);
}

bool dict_base::has_key(api::object const &k) const {
    return extract_bool(call_method(*this, "__contains__", k));
}

list dict_base::items() const {
    if (is_exact_dict(*this))
        return list(new_reference(PyDict_Items(ptr())));
    return list(borrowed_reference(call_method(*this, "items").ptr()));
}

list dict_base::keys() const {
    if (is_exact_dict(*this))
        return list(new_reference(PyDict_Keys(ptr())));
    return list(borrowed_reference(call_method(*this, "keys").ptr()));
}

list dict_base::values() const {
    if (is_exact_dict(*this))
        return list(new_reference(PyDict_Values(ptr())));
    return list(borrowed_reference(call_method(*this, "values").ptr()));
}

api::object dict_base::iteritems() const {
    return call_method(*this, "iteritems");
}
api::object dict_base::iterkeys() const {
    return call_method(*this, "iterkeys");
}
api::object dict_base::itervalues() const {
    return call_method(*this, "itervalues");
}

tuple dict_base::popitem() {
    return tuple(borrowed_reference(call_method(*this, "popitem").ptr()));
}

api::object dict_base::setdefault(api::object const &k) {
    return call_method(*this, "setdefault", k);
}
api::object dict_base::setdefault(api::object const &k, api::object const &d) {
    return call_method(*this, "setdefault", k, d);
}

void dict_base::update(api::object const &other) {
    if (is_exact_dict(*this)) {
        // As dict.update does: a mapping (anything with "keys") merges, anything else is taken as
        // an iterable of key-value pairs. PyDict_Update alone would refuse the pairs.
        // A failing "keys" lookup other than AttributeError propagates (HasAttr would hide it).
        int has_keys = 1;
        if (!PyDict_Check(other.ptr())) {
            PyObject *keys = PyObject_GetAttrString(other.ptr(), "keys");
            has_keys = keys != nullptr;
            Py_XDECREF(keys);
            if (!keys) {
                if (!PyErr_ExceptionMatches(PyExc_AttributeError))
                    throw_error_already_set();
                PyErr_Clear();
            }
        }
        detail::check(has_keys ? PyDict_Update(ptr(), other.ptr())
                               : PyDict_MergeFromSeq2(ptr(), other.ptr(), 1));
    } else
        call_method(*this, "update", other);
}

} // namespace quorl::python::detail
