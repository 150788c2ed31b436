// objects::instance<>: the memory layout of every object of a wrapped class.
#pragma once

#include <quorl/python/instance_holder.hpp>

#include <cstddef>
#include <type_traits>

namespace quorl::python::objects {

// The alignment of the storage inside every instance; a holder that needs more is placed at an
// aligned address within it (or in a separate block aligned for it).
inline constexpr std::size_t holder_alignment = alignof(std::max_align_t);

// `Data` only sizes the storage (instance<value_holder<T>> has room for that holder); every
// instance shares the fixed part, and the type's item size is one byte of storage.
//
// ob_size is the storage record: while the storage is free it is minus (offset of storage +
// reserved bytes), a negative number; once a holder is built in the storage it is that holder's
// offset from the start of the object, a positive number. Further holders go to separate blocks.
template <class Data = char> struct instance {
    PyObject_VAR_HEAD PyObject
        *instance_dict;       // owned or null: the attribute dictionary, made on first need
    PyObject *weak_list;      // head of the weak-reference list, maintained by Python
    instance_holder *holders; // first holder of the chain, null when nothing is held
    alignas(holder_alignment) char storage[sizeof(Data)]; // room for at most one holder
};

static_assert(std::is_standard_layout_v<instance<>>, "instance<> has the layout of a C structure");
static_assert(offsetof(instance<>, storage) % holder_alignment == 0,
              "the in-instance storage starts on the holder alignment");

// The offset of the storage, which is also the fixed size of every instance (tp_basicsize).
inline constexpr std::size_t storage_offset = offsetof(instance<>, storage);

// The bytes of storage (the "__instance_size__") a class needs for a holder of type Holder to be
// built inside its objects.
// An over-aligned holder may start up to alignof(Holder) - holder_alignment bytes into the
// storage (instances themselves are only aligned for holder_alignment), so the room covers that.
template <class Holder> constexpr std::size_t additional_instance_size() noexcept {
    constexpr std::size_t padding =
        alignof(Holder) > holder_alignment ? alignof(Holder) - holder_alignment : 0;
    return sizeof(instance<Holder>) - storage_offset + padding;
}

} // namespace quorl::python::objects
