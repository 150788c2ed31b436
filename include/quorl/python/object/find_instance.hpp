// objects::find_instance_impl: the C++ object of a given type held by a wrapped Python instance.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/type_id.hpp>

namespace quorl::python::objects {

// The address of a held C++ object of type `type`, from the first holder (newest first) that has
// one; null when `inst` is not an object of a wrapped class or no holder answers. Sets no Python
// error. `null_shared_ptr_only` is handed to every holder's held_address unchanged.
QUORL_PYTHON_DECL void *find_instance_impl(PyObject *inst, type_info type,
                                           bool null_shared_ptr_only = false);

// Whether `inst` exports its C++ memory through a buffer view that is still in use (def_buffer):
// its C++ object must stay where it is until every view is released.
QUORL_PYTHON_DECL bool buffer_in_use(PyObject *inst) noexcept;

} // namespace quorl::python::objects
