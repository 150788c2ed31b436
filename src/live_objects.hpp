// Live-object accounting, for test builds (QUORL_PYTHON_LIVE_OBJECTS): the runtime counts the
// wrapped instances, function objects and life-support links it creates and destroys, and at
// interpreter exit reports any that remain and fails the process. Compiled out otherwise.
#pragma once

#include "python_compat.hpp"

#include <cstddef>

namespace quorl::python::detail::live_objects {

enum class kind : std::size_t {
    instance,     // a C++ object held by a wrapped instance (one per installed holder)
    function,     // a function object
    life_support, // a link that keeps a patient alive for its nurse
    count_
};

#if defined(QUORL_PYTHON_LIVE_OBJECTS)
void created(kind k) noexcept;
void destroyed(kind k) noexcept;
// An object of kind k that lives until the process ends by design (a runtime singleton, a
// method of a class the registry keeps): not counted as remaining at exit. Call once per object.
void kept_for_process(kind k) noexcept;
#else
inline void created(kind) noexcept {}
inline void destroyed(kind) noexcept {}
inline void kept_for_process(kind) noexcept {}
#endif

} // namespace quorl::python::detail::live_objects
