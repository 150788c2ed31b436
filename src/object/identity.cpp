// The identity registry: the live instances that hold or refer to C++ objects, by address.
#include <quorl/python/instance_holder.hpp>
#include <quorl/python/object/identity.hpp>

#include "class_internal.hpp"

#include <new>
#include <unordered_map>

namespace quorl::python::objects {
namespace {

struct identity_entry {
    PyObject *instance; // not owned: the entry goes before the instance does
    instance_holder *holder;
};

// Several entries may share a key: an object and its first member, or an object and a reference
// instance of one of its bases. Touched only with the interpreter lock held.
using identity_table = std::unordered_multimap<void const *, identity_entry>;

identity_table &table() {
    // Never destroyed: holders of instances that outlive static destruction still remove their
    // entries.
    static identity_table *const entries = new identity_table;
    return *entries;
}

// Where each entered holder's entry is, for its removal.
std::unordered_map<instance_holder const *, void const *> &keys_of_holders() {
    static auto *const keys = new std::unordered_map<instance_holder const *, void const *>;
    return *keys;
}

} // namespace

bool identity_tracking = false;

void enable_identity_tracking() noexcept {
    identity_tracking = true;
}

void register_identity(PyObject *self, instance_holder *holder, void const *key) noexcept {
    try {
        auto &keys = keys_of_holders();
        if (!keys.emplace(holder, key).second)
            return; // already entered
        try {
            table().emplace(key, identity_entry{self, holder});
        } catch (...) {
            keys.erase(holder);
            throw;
        }
        holder->m_flags = 0; // no longer nothing to run: the destructor removes the entry
    } catch (std::bad_alloc const &) {
        // Identity is kept where memory allows: the instance still works.
    }
}

PyObject *find_identity(void const *key, void *address, type_info type) noexcept {
    auto range = table().equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        identity_entry const &e = it->second;
        // The holder decides: an object at this address may be another one's first member.
        if (e.holder->held_address(type, false) == address && Py_REFCNT(e.instance) > 0)
            return e.instance;
    }
    return nullptr;
}

void forget_identity(instance_holder const *holder) noexcept {
    auto &keys = keys_of_holders();
    auto found = keys.find(holder);
    if (found == keys.end())
        return;
    auto range = table().equal_range(found->second);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.holder == holder) {
            table().erase(it);
            break;
        }
    keys.erase(found);
}

} // namespace quorl::python::objects
