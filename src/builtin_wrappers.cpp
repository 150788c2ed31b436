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
