// Build configuration of the runtime: symbol export and internal assertions.
#pragma once

// The runtime is built with hidden visibility; exactly the exported interface carries this macro.
#if defined(_WIN32)
#if defined(QUORL_PYTHON_SOURCE)
#define QUORL_PYTHON_DECL __declspec(dllexport)
#else
#define QUORL_PYTHON_DECL __declspec(dllimport)
#endif
#else
#define QUORL_PYTHON_DECL __attribute__((visibility("default")))
#endif

// Keeps a function out of line where inlining would only duplicate code.
#if defined(__GNUC__) || defined(__clang__)
#define QUORL_PYTHON_NOINLINE __attribute__((noinline))
#else
#define QUORL_PYTHON_NOINLINE
#endif

// Marks the condition of a fast path that the compiler should lay out first.
#if defined(__GNUC__) || defined(__clang__)
#define QUORL_PYTHON_LIKELY(condition) __builtin_expect(!!(condition), 1)
#else
#define QUORL_PYTHON_LIKELY(condition) (condition)
#endif

namespace quorl::python::detail {
// Reports a failed internal consistency check with its text and aborts the process.
[[noreturn]] QUORL_PYTHON_DECL void assertion_failed(char const *text, char const *file, int line);
} // namespace quorl::python::detail

// Internal consistency checks: active in the debug configuration (QUORL_PYTHON_DEBUG), compiled
// out otherwise. The text is the invariant as written, so a report names what broke.
#if defined(QUORL_PYTHON_DEBUG)
#define QUORL_PYTHON_ASSERT(condition, text)                                                      \
    ((condition) ? (void)0 : ::quorl::python::detail::assertion_failed(text, __FILE__, __LINE__))
#else
#define QUORL_PYTHON_ASSERT(condition, text) ((void)0)
#endif

// Python.h and the version differences the public headers need (compat.hpp uses the macros
// above, so it comes after them).
#include <quorl/python/detail/compat.hpp>
