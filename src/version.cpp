// The runtime's version, for C++ callers and (as a C symbol) for Python through ctypes.
#include "python_compat.hpp"

#include <quorl/python/version.hpp>

#define QUORL_PYTHON_STRINGIZE_(x) #x
#define QUORL_PYTHON_STRINGIZE(x) QUORL_PYTHON_STRINGIZE_(x)

namespace {
char const version_text[] =
    QUORL_PYTHON_STRINGIZE(QUORL_PYTHON_VERSION_MAJOR) "." QUORL_PYTHON_STRINGIZE(
        QUORL_PYTHON_VERSION_MINOR) "." QUORL_PYTHON_STRINGIZE(QUORL_PYTHON_VERSION_PATCH);
} // namespace

namespace quorl::python {
char const *runtime_version() noexcept {
    return version_text;
}
} // namespace quorl::python

// quorl_python.runtime_version(module) finds this through the module's own dependencies.
extern "C" __attribute__((visibility("default"))) char const *quorl_python_runtime_version() {
    return version_text;
}
