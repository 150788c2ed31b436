// The end of an interpreter lifetime, for embedding programs that start the interpreter again.
//
// Extension modules stay loaded from one lifetime to the next and the registry with them; the
// next lifetime initialises each module again when it is imported, which registers its classes
// anew (registering the same converter functions again changes nothing). Class objects of a
// finalised interpreter are forgotten at its end, so the next lifetime never makes instances of
// them; they are not freed (that would run code of an interpreter that no longer exists).
#include "interpreter_lifetime.hpp"

#include "converter/registry_internal.hpp"

#include <quorl/python/detail/compat.hpp>

namespace quorl::python::detail {

namespace {

bool g_watching = false;
unsigned g_finished = 0;

// Runs after finalisation (Py_AtExit): no Python call may be made here.
void interpreter_finalised() {
    g_watching = false;
    ++g_finished;
    converter::registry::retire_python_classes();
    forget_override_decisions();
    objects::forget_instance_sizes();
    retire_exception_classes();
}

} // namespace

unsigned finished_interpreter_lifetimes() noexcept {
    return g_finished;
}

void watch_interpreter_lifetime() noexcept {
    if (!g_watching && Py_IsInitialized())
        g_watching = Py_AtExit(&interpreter_finalised) == 0;
}

} // namespace quorl::python::detail
