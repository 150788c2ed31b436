// The pickling function every wrapped class carries as "__reduce__" (runtime-internal).
#pragma once

#include "python_compat.hpp"

#include <quorl/python/object_core.hpp>

namespace quorl::python::objects {

// The reduce operation: (class, constructor arguments[, state]) for a picklable instance;
// RuntimeError for one whose class has not enabled pickling. Throws error_already_set.
api::object instance_reduce(api::object const &instance);

// The process-wide function object around instance_reduce, created on first use.
api::object pickle_reduce_function();

} // namespace quorl::python::objects
