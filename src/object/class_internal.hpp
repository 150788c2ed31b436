// Runtime-internal pieces of the class machinery shared between its units.
#pragma once

#include "python_compat.hpp"

#include <Python.h>

namespace quorl::python::objects {

// Gives a class made by the library the direct paths: calling it creates the instance and runs
// the library's "__init__" without the generic type call in between, as long as the class keeps
// that "__init__" and its creation, and its objects are destroyed without the generic search
// along the bases; Python subclasses are called and destroyed as any class is.
void enable_direct_construction(PyTypeObject *cls) noexcept;

} // namespace quorl::python::objects

namespace quorl::python {
class instance_holder;
}
namespace quorl::python::objects {
// Removes the identity entry of a holder being destroyed (see identity.hpp).
void forget_identity(instance_holder const *holder) noexcept;
} // namespace quorl::python::objects
