// Building holders into wrapped instances, and new Python objects of the class registered for a
// C++ type holding a copy of a value or a pointer (the to-Python conversion of wrapped classes).
#pragma once

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/object/instance.hpp>
#include <quorl/python/object/pointer_holder.hpp>
#include <quorl/python/object/value_holder.hpp>

#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quorl::python::objects {

// Where a Holder would go inside `self`: the start of the storage, aligned for Holder.
template <class Holder> std::size_t holder_offset(PyObject* self) noexcept {
    auto const start = reinterpret_cast<std::uintptr_t>(self);
    auto const aligned = (start + storage_offset + alignof(Holder) - 1) &
                         ~static_cast<std::uintptr_t>(alignof(Holder) - 1);
    return static_cast<std::size_t>(aligned - start);
}

// Constructs Holder(self, args...) in memory allocated for the wrapped instance `self` (inside
// it when the storage is free and large enough) and links it into the chain, where it is found
// first. When the constructor throws, the memory is released, the storage is free again and the
// exception propagates.
template <class Holder, class... Args> Holder* install_holder(PyObject* self, Args&&... args) {
    static_assert(std::is_base_of_v<instance_holder, Holder>,
                  "install_holder<Holder>: Holder must derive from instance_holder");
    static_assert(alignof(Holder) <= holder_alignment,
                  "install_holder<Holder>: over-aligned holders are not supported (separate holder "
                  "blocks are only aligned for std::max_align_t)");
    Py_ssize_t const record = Py_SIZE(self);
    void* memory = instance_holder::allocate(self, holder_offset<Holder>(self), sizeof(Holder));
    try {
        Holder* holder = new (memory) Holder(self, std::forward<Args>(args)...);
        holder->install(self);
        return holder;
    } catch (...) {
        instance_holder::deallocate(self, memory);
        Py_SET_SIZE(self, record);
        throw;
    }
}

// A new object of the wrapped class `cls` (a class derived from the instance type) holding
// Holder(self, args...) built inside it. Returns a new reference; throws error_already_set when
// the object cannot be allocated, and whatever the holder's constructor throws (the object is
// released first).
template <class Holder, class... Args> PyObject* make_instance_of(PyTypeObject* cls, Args&&... args) {
    constexpr Py_ssize_t room = static_cast<Py_ssize_t>(additional_instance_size<Holder>());
    PyObject* self = cls->tp_alloc(cls, room);
    if (!self) throw_error_already_set();
    Py_SET_SIZE(self, -static_cast<Py_ssize_t>(storage_offset) - room); // free storage
    try {
        install_holder<Holder>(self, std::forward<Args>(args)...);
    } catch (...) {
        Py_DECREF(self);
        throw;
    }
    return self;
}

// The class registered for T (no new reference); TypeError "No Python class registered for C++
// class ..." and error_already_set when there is none.
template <class T> PyTypeObject* registered_class() {
    return converter::registered<T>::converters.get_class_object();
}

// For a polymorphic object, the class registered for its most-derived type when there is one,
// so that a Derived returned as Base* is seen from Python as a Derived.
template <class T> PyTypeObject* class_for_object(T const* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        if (converter::registration const* r = converter::registry::query(type_info(typeid(*p))))
            if (r->m_python_class) return r->m_python_class;
    }
    return registered_class<T>();
}

// A new Python object of the class registered for T holding a copy of `value`. New reference;
// throws on failure (see make_instance_of).
template <class T> PyObject* make_value_instance(T const& value) {
    return make_instance_of<value_holder<T>>(registered_class<T>(), value);
}

// A new Python object holding the pointer `p` (taking it over for owning pointers); None for a
// null pointer. The class is that of the object's most-derived registered type. New reference;
// throws on failure (the pointer's object is then released by the pointer, if owned).
template <class Pointer> PyObject* make_pointer_instance(Pointer p) {
    using element = typename detail::pointer_traits<Pointer>::element_type;
    element* raw = detail::pointer_traits<Pointer>::get(p);
    if (!raw) return Py_NewRef(Py_None);
    return make_instance_of<pointer_holder<Pointer>>(class_for_object<std::remove_cv_t<element>>(raw),
                                                     std::move(p));
}

// A to-Python function for the registry (`converter::to_python_function`): a copy of the T at
// `source` in a new object of T's class; null with the Python error set on failure.
template <class T> PyObject* value_to_python(void const* source) {
    PyObject* result = nullptr;
    handle_exception([&] { result = make_value_instance(*static_cast<T const*>(source)); });
    return result;
}

} // namespace quorl::python::objects
