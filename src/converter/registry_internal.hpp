// Runtime-internal registry operations.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/detail/config.hpp>

#include <cstddef>

namespace quorl::python::converter::registry {

// Forgets every class object the records name that the library made (heap types; the built-in
// types stay) and returns how many. Runs once an interpreter has been finalised: its classes
// must not be handed out in a later lifetime. They are kept reachable and never released, since
// releasing them would run code of the finalised interpreter.
std::size_t retire_python_classes() noexcept;

} // namespace quorl::python::converter::registry
