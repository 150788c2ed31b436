// Installation of the built-in from-Python converters (run once, by the registry's first access).
#pragma once

namespace quorl::python::converter {

void install_builtin_converters();

} // namespace quorl::python::converter
