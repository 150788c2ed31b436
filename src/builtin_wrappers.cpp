// Result extraction shared by the built-in type wrappers, and the load-time registrations of
// their Python types.
#include "python_compat.hpp"

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/dict.hpp>
#include <quorl/python/list.hpp>
#include <quorl/python/str.hpp>
#include <quorl/python/tuple.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

// Both stages of the registered from-Python conversion; the conversion's TypeError when nothing
// converts.
bool extract_bool(api::object const &x) {
    return converter::arg_from_python<bool>(x.ptr())();
}
long extract_long(api::object const &x) {
    return converter::arg_from_python<long>(x.ptr())();
}

PyObject *none_slots(PyTypeObject *type, Py_ssize_t n) {
    if (n < 0) {
        PyErr_Format(PyExc_ValueError, "%s(n): n must not be negative, not %zd", type->tp_name, n);
        return nullptr;
    }
    bool const is_list = type == &PyList_Type;
    PyObject *result = is_list ? PyList_New(n) : PyTuple_New(n);
    if (!result)
        return nullptr;
    // Filling a new list or tuple's own slots cannot fail.
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (is_list)
            PyList_SetItem(result, i, Py_NewRef(Py_None));
        else
            PyTuple_SetItem(result, i, Py_NewRef(Py_None));
    }
    return result;
}

namespace {

// The records of the wrapper types name their Python types; only the address is stored, and
// the built-in type objects live as long as the interpreter. No Python call is made here: an
// embedding program loads the library before it starts the interpreter.
template <class T> bool register_class(PyTypeObject *type) {
    auto &record =
        const_cast<converter::registration &>(converter::registry::lookup(type_id<T>()));
    record.m_python_class = type;
    return true;
}

[[maybe_unused]] bool const registered_list = register_class<list>(&PyList_Type);
[[maybe_unused]] bool const registered_dict = register_class<dict>(&PyDict_Type);
[[maybe_unused]] bool const registered_tuple = register_class<tuple>(&PyTuple_Type);
[[maybe_unused]] bool const registered_str = register_class<str>(compat::text_type());

} // namespace

} // namespace quorl::python::detail
