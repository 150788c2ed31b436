// tuple: construction; tuples have no methods of their own here.
#include "python_compat.hpp"

#include <quorl/python/tuple.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

// Calls the Python type `tuple` itself, so the argument may be an iterable of another kind, and an
// exact tuple comes back as the same object. A failed call gives null, which api::object throws as
// error_already_set.
new_reference_t *tuple_base::call(api::object const &sequence) {
    return new_reference(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&PyTuple_Type),
                                                      sequence.ptr(), nullptr));
}

tuple_base::tuple_base() : api::object(new_reference(PyTuple_New(0))) {}
tuple_base::tuple_base(api::object const &sequence) : api::object(call(sequence)) {}
tuple_base::tuple_base(slots_t, Py_ssize_t n)
    : api::object(new_reference(none_slots(&PyTuple_Type, n))) {}

} // namespace quorl::python::detail
