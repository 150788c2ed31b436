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

namespace quorl::python::converter {

// The header to include for a conversion of the standard-library type printed as `cpp_name` (a
// parameter's or result's type, references and const allowed): "<quorl/python/stl.hpp>" when it
// is one that header converts and no record of that type has a conversion in the direction
// asked (from Python, or to Python); null otherwise. Never raises.
char const *missing_conversion_header(char const *cpp_name, bool from_python) noexcept;

// Adds "include <header> ..." to the pending exception's notes when missing_conversion_header
// names one for `cpp_name`. Never raises; the pending exception stays.
void note_missing_conversion_header(char const *cpp_name, bool from_python) noexcept;

} // namespace quorl::python::converter
