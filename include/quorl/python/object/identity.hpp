// The identity registry: which Python instance holds the C++ object at an address, so that a
// pointer or reference result refers to the instance Python already has for it.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/type_id.hpp>

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace quorl::python {
class instance_holder;
}

namespace quorl::python::objects {

// Whether instances are entered in the registry as their holders are installed. Off until a
// binding whose result can need it is made, so that modules without one pay nothing.
QUORL_PYTHON_DECL extern bool identity_tracking;

// Turns tracking on for the rest of the process (instances made earlier are not entered).
QUORL_PYTHON_DECL void enable_identity_tracking() noexcept;

// Enters `holder`, installed in `self`, as holding the object whose identity address is `key`
// (the most-derived object's address for a polymorphic type, the object's own otherwise). The
// entry goes when the holder is destroyed. Without memory for the entry nothing is entered.
QUORL_PYTHON_DECL void register_identity(PyObject *self, instance_holder *holder,
                                         void const *key) noexcept;

// The live instance whose holder holds or refers to the object at `address` as a `type`, among
// those entered under `key`; null when there is none. A borrowed reference; sets no error.
QUORL_PYTHON_DECL PyObject *find_identity(void const *key, void *address, type_info type) noexcept;

// The identity address of the object at `p`: where its most-derived object starts when T is
// polymorphic (so that every base subobject finds the same entry), `p` itself otherwise.
template <class T> inline void const *identity_key(T const *p) noexcept {
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<void const *>(p);
    else
        return p;
}

// The instance that already holds or refers to `*p`, or null (borrowed).
template <class T> inline PyObject *existing_instance(T const *p) noexcept {
    if (!identity_tracking)
        return nullptr;
    return find_identity(identity_key(p), const_cast<T *>(p), type_id<T>());
}

// Enters a newly installed holder of `self` holding `p` when tracking is on.
template <class T>
inline void track_identity(PyObject *self, instance_holder *holder, T const *p) noexcept {
    if (identity_tracking && p)
        register_identity(self, holder, identity_key(p));
}

} // namespace quorl::python::objects
