// import: a module by its dotted name.
#pragma once

#include <quorl/python/str.hpp>

namespace quorl::python {

// The module `name` (PyImport_ImportModule); a failed import throws error_already_set with the
// interpreter's ImportError (or the module's own error) pending. `name` must hold text: None or
// a non-string is a TypeError, and nothing is imported.
QUORL_PYTHON_DECL api::object import(str name);

} // namespace quorl::python
