// The library's version. The build reads it from here, so this is the one place it is written.
#pragma once

#include <quorl/python/detail/config.hpp>

#define QUORL_PYTHON_VERSION_MAJOR 0
#define QUORL_PYTHON_VERSION_MINOR 1
#define QUORL_PYTHON_VERSION_PATCH 0

// MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in the preprocessor.
#define QUORL_PYTHON_VERSION                                                                      \
    (QUORL_PYTHON_VERSION_MAJOR * 10000 + QUORL_PYTHON_VERSION_MINOR * 100 +                      \
     QUORL_PYTHON_VERSION_PATCH)

namespace quorl::python {
// The version of the runtime a module is running with, as "MAJOR.MINOR.PATCH". It can differ from
// the QUORL_PYTHON_VERSION_* the module was compiled with only in PATCH: the runtime's soname
// carries MAJOR.MINOR.
QUORL_PYTHON_DECL char const *runtime_version() noexcept;
} // namespace quorl::python
