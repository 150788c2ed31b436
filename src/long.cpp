// long_: construction through calls of the integer type.
#include "python_compat.hpp"

#include <quorl/python/long.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

// Makes Python integers by calling the integer type itself, so conversion and its errors are
// Python's own; the value constructors pass the reference that call() obtains straight to the
// api::object base.
new_reference_t *long_base::call(api::object const &value) {
    return new_reference(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&PyLong_Type),
                                                      value.ptr(), nullptr));
}

// With a base the value must be text: "ff" and 16 give 255, while a number here is a TypeError.
new_reference_t *long_base::call(api::object const &value, api::object const &base) {
    return new_reference(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&PyLong_Type),
                                                      value.ptr(), base.ptr(), nullptr));
}

// Called without arguments, the type returns 0.
long_base::long_base()
    : api::object(new_reference(PyObject_CallNoArgs(reinterpret_cast<PyObject *>(&PyLong_Type)))) {
}
long_base::long_base(api::object const &value) : api::object(call(value)) {}
long_base::long_base(api::object const &value, api::object const &base)
    : api::object(call(value, base)) {}

} // namespace quorl::python::detail
