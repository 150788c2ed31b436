// self_ns::self: the placeholder for "the instance" in operator expressions of class bindings.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python::self_ns {

struct self_t {};
QUORL_PYTHON_DECL extern self_t self;

} // namespace quorl::python::self_ns
