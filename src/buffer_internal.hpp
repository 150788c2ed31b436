// What the rest of the runtime needs of the buffer support.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/detail/config.hpp>

#include <string>

namespace quorl::python::detail {

// "[format 'f', shape (3,), read-only]" for an object with a buffer, "" for any other (no error
// is left pending either way): how argument errors show what an array parameter was given.
std::string describe_buffer(PyObject *object);

} // namespace quorl::python::detail
