// The runtime pieces of exposed iterators: the identity "__iter__" and the StopIteration error.
#pragma once

#include <quorl/python/object_core.hpp>

namespace quorl::python::objects {

// Sets StopIteration (value None) and throws error_already_set: the end of an exposed iterator.
[[noreturn]] QUORL_PYTHON_DECL void stop_iteration_error();

// The identity function: one process-wide "Quorl.Python.function" taking exactly one argument and
// returning it, the "__iter__" of exposed iterators. Created on first use, never released.
QUORL_PYTHON_DECL api::object const &identity_function();

} // namespace quorl::python::objects
