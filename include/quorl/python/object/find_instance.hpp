// objects::find_instance_impl: the C++ object of a given type held by a wrapped Python instance.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/instance_holder.hpp>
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

// The first holder of `inst` that owns an object of type `type` alone through a std::unique_ptr
// (of `type` or of a class derived from it), with that object's address as `type` in `address`;
// null when there is none. Sets no Python error.
QUORL_PYTHON_DECL instance_holder *find_unique_owner(PyObject *inst, type_info type,
                                                     void *&address) noexcept;

// Whether `inst` owns its C++ object: 1 when one of its holders owns what it holds, 0 when it
// holds nothing or only refers to an object C++ owns; -1 when `inst` is not an object of a
// wrapped class, with TypeError set when `raise` is.
QUORL_PYTHON_DECL int owns_cpp_object(PyObject *inst, bool raise = true) noexcept;

} // namespace quorl::python::objects
