// Live-object accounting: the counters and the report at interpreter exit.
#include "python_compat.hpp"

#include "live_objects.hpp"

#if defined(QUORL_PYTHON_LIVE_OBJECTS)

#include <quorl/python/detail/compat.hpp>

#include <cstdio>
#include <cstdlib>

namespace quorl::python::detail::live_objects {

namespace {

constexpr std::size_t kinds = static_cast<std::size_t>(kind::count_);
char const *const names[kinds] = {"held C++ objects of wrapped instances", "function objects",
                                  "life-support links"};

struct counters {
    std::size_t created = 0;
    std::size_t destroyed = 0;
    std::size_t kept = 0;
};
counters g_counts[kinds];
bool g_report_registered = false;

// Runs at the very end of interpreter finalisation: whatever is still alive then was leaked.
void report_at_exit() {
    g_report_registered = false; // an embedding program may start the interpreter again
    bool leaked = false;
    for (std::size_t k = 0; k < kinds; ++k) {
        counters const &c = g_counts[k];
        std::size_t alive = c.created - c.destroyed;
        std::size_t remaining = alive > c.kept ? alive - c.kept : 0;
        if (remaining) {
            leaked = true;
            std::fprintf(stderr,
                         "Quorl.Python live objects: %zu %s remain at exit (created %zu, "
                         "destroyed %zu, kept for the process %zu)\n",
                         remaining, names[k], c.created, c.destroyed, c.kept);
        }
    }
    if (leaked) {
        std::fflush(stderr);
        std::_Exit(70);
    }
}

counters &of(kind k) {
    return g_counts[static_cast<std::size_t>(k)];
}

} // namespace

void created(kind k) noexcept {
    if (!g_report_registered && Py_IsInitialized()) {
        g_report_registered = Py_AtExit(&report_at_exit) == 0;
    }
    ++of(k).created;
}
void destroyed(kind k) noexcept {
    ++of(k).destroyed;
}
void kept_for_process(kind k) noexcept {
    ++of(k).kept;
}

} // namespace quorl::python::detail::live_objects

#endif
