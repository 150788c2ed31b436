// The search for a C++ object held by an instance of a wrapped class.
#pragma once

#include <quorl/python/type_id.hpp>

namespace quorl::python::objects {

// The address of a C++ object of type `type` held by `inst`, or null when `inst` is not a wrapped
// instance or none of its holders has one. `null_shared_ptr_only` is handed to the holders.
QUORL_PYTHON_DECL void* find_instance_impl(PyObject* inst, type_info type,
                                           bool null_shared_ptr_only = false);

} // namespace quorl::python::objects
