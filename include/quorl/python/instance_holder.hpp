// instance_holder: the base of every C++ object that a wrapped Python instance owns or points to.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/type_id.hpp>

#include <cstddef>

namespace quorl::python {

class instance_holder;
namespace objects {
struct holder_chain;
QUORL_PYTHON_DECL void register_identity(PyObject *self, instance_holder *holder,
                                         void const *key) noexcept;
} // namespace objects

// A holder lives in memory obtained from allocate() for one instance, is linked into that
// instance's chain with install() once it is constructed, and is destroyed (newest first) and
// released with deallocate() by the instance's destruction. The instance must be an object of a
// class whose metatype is the class metatype.
class QUORL_PYTHON_DECL instance_holder {
public:
    // The chain link and nothing_to_run() are set by install(), which every holder goes through
    // before its instance uses it.
    instance_holder() noexcept = default;
    instance_holder(instance_holder const &) = delete;
    instance_holder &operator=(instance_holder const &) = delete;

    // Destroys the holder only; unlinking and memory belong to the instance's destruction.
    virtual ~instance_holder();

    // The address of a C++ object of type `type` that this holder holds or points to, or null when
    // it has nothing of that type. `null_shared_ptr_only` comes unchanged from find_instance_impl:
    // when true, a smart-pointer holder hands out its own pointer object only if it is null.
    virtual void *held_address(type_info type, bool null_shared_ptr_only) = 0;

    // Whether destroying this holder may run Python code: release references to Python objects
    // (and so start further deallocations) or leave an error pending. An instance whose holders
    // cannot is destroyed without the guard against deep chains of deallocations and without
    // setting a pending exception aside. True unless the holder knows better.
    virtual bool may_release_objects() const noexcept;

    // Whether this holder owns its object (alone or shared): true for a held value and a non-null
    // std::unique_ptr or std::shared_ptr, false for a non-owning pointer.
    virtual bool owns_object() const noexcept;
    // The address of the object as `type` when this holder owns it alone through a
    // std::unique_ptr<U> with the default deleter (U may derive from `type`), else null;
    // release_ownership() then lets go of it without destroying it: the holder is left empty.
    virtual void *unique_address(type_info type) noexcept;
    virtual void release_ownership() noexcept;

    // The next holder in the chain of the instance this holder is installed in, or null.
    instance_holder *next() const noexcept { return m_next_holder; }

    // Whether destroying this holder runs nothing (the held value is trivially destructible and
    // refers to no Python object) and the holder starts the memory allocate() gave it: the
    // instance's destruction then only releases that memory, without a virtual call.
    bool nothing_to_run() const noexcept { return (m_flags & flag_nothing_to_run) != 0; }

    // Links this holder at the head of the instance's chain: it is searched first. A holder
    // whose destruction runs nothing says so here.
    void install(PyObject *self, bool nothing_to_run = false) noexcept;

    // Memory for a holder of `holder_size` bytes that the caller would like at `holder_offset`
    // inside the instance. The first request that fits the instance's free storage gets it; every
    // other request gets a separate block. Throws std::bad_alloc when no memory is left.
    static void *allocate(PyObject *self, std::size_t holder_offset, std::size_t holder_size);

    // Releases memory obtained from allocate() for the same instance (nothing for the in-instance
    // storage).
    static void deallocate(PyObject *self, void *storage) noexcept;

private:
    friend struct objects::holder_chain; // the instance's destruction reads the chain itself
    friend QUORL_PYTHON_DECL void objects::register_identity(PyObject *, instance_holder *,
                                                             void const *) noexcept;

    // A holder entered in the identity registry must be destroyed (its destructor removes the
    // entry), so entering it clears flag_nothing_to_run.
    static constexpr unsigned char flag_nothing_to_run = 1;

    instance_holder *m_next_holder;
    unsigned char m_flags;
};

} // namespace quorl::python
