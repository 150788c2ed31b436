// The stage-1 record of a by-value conversion and the value block that carries it.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>
#include <new>
#include <type_traits>

namespace quorl::python::converter {

// The result of stage 1, at the head of the caller's value block.
struct rvalue_from_python_stage1_data {
    // Null when nothing converts. Otherwise the matching check's value or the address of an
    // existing C++ object; after a build step, the address of the value built in the storage.
    void *result;
    // The build step of the converter that matched; null when the value already exists at result.
    void (*build)(PyObject *, rvalue_from_python_stage1_data *);
};

// A value block for T: the stage-1 record, then storage for one T right after it. Build steps
// registered for T construct the value at storage_of<T>(record) and then point result at it.
template <class T> struct rvalue_from_python_storage {
    rvalue_from_python_stage1_data stage1;
    alignas(T) unsigned char storage[sizeof(T)];
};

// The storage address of the block whose record is `data`.
template <class T> inline void *storage_of(rvalue_from_python_stage1_data *data) noexcept {
    static_assert(offsetof(rvalue_from_python_storage<T>, stage1) == 0,
                  "the stage-1 record heads the value block");
    return reinterpret_cast<rvalue_from_python_storage<T> *>(data)->storage;
}

namespace detail {
// The destruction of a value built in the block; nothing to do (and a trivial destructor, so
// callers need no cleanup code) for trivially destructible types.
template <class T, bool = std::is_trivially_destructible_v<T>>
struct rvalue_value_block : rvalue_from_python_storage<T> {
    ~rvalue_value_block() {
        if (this->stage1.result == static_cast<void const *>(this->storage))
            std::launder(static_cast<T *>(static_cast<void *>(this->storage)))->~T();
    }
};
template <class T> struct rvalue_value_block<T, true> : rvalue_from_python_storage<T> {};
} // namespace detail

// A value block that destroys a value built in it exactly once, when it goes away.
template <class T> struct rvalue_from_python_data : detail::rvalue_value_block<T> {
    static_assert(!std::is_reference_v<T> && !std::is_const_v<T>,
                  "rvalue_from_python_data<T> is instantiated with the bare value type");

    explicit rvalue_from_python_data(rvalue_from_python_stage1_data const &s1) noexcept {
        this->stage1 = s1;
#if defined(__GNUC__)
        // Build steps write the storage through the record's address, out of the optimiser's
        // sight; without this it reports later reads of the value as maybe-uninitialised.
        __asm__ volatile("" : : "r"(this->storage) : "memory");
#endif
    }
    rvalue_from_python_data(rvalue_from_python_data const &) = delete;
    rvalue_from_python_data &operator=(rvalue_from_python_data const &) = delete;

    // True once a build step has constructed the value in the storage.
    bool built() const noexcept {
        return this->stage1.result == static_cast<void const *>(this->storage);
    }
};

} // namespace quorl::python::converter
