// Runtime-internal view of life-support links, for the instance type's collector support.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/detail/config.hpp>

namespace quorl::python::objects {

// True when `weakref` is the weak reference of a life-support link (its callback is the link).
bool is_life_support_link(PyObject *weakref) noexcept;

} // namespace quorl::python::objects
