// Building holders into wrapped instances, and new Python objects of the class registered for a
// C++ type holding a copy of a value or a pointer (the to-Python conversion of wrapped classes).
#pragma once

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/object/identity.hpp>
#include <quorl/python/object/instance.hpp>
#include <quorl/python/object/pointer_holder.hpp>
#include <quorl/python/object/value_holder.hpp>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quorl::python::objects {

// The construction of one holder in `memory` for the instance `self`, from arguments passed as an
// array of their addresses; returns the holder.
using holder_constructor = instance_holder *(*)(void *memory, PyObject *self,
                                                void *const *arguments);

// Builds a holder of `size` bytes aligned to `alignment` (any power of two) with construct in
// memory allocated for the wrapped instance `self` (inside it when the storage is free and large
// enough, in a separate block aligned for it otherwise) and links it
// into the chain, where it is found first. When construct throws, the memory is released, the
// storage is free again and the exception propagates.
QUORL_PYTHON_DECL instance_holder *install_holder(PyObject *self, std::size_t alignment,
                                                  std::size_t size, holder_constructor construct,
                                                  void *const *arguments,
                                                  bool runs_nothing = false);

// A new object of the wrapped class `cls` (a class derived from the instance type) with `room`
// bytes of holder storage, holding the holder install_holder builds. Returns a new reference;
// throws error_already_set when the object cannot be allocated, and whatever construct throws
// (the object is released first).
QUORL_PYTHON_DECL PyObject *make_instance(PyTypeObject *cls, std::size_t room,
                                          std::size_t alignment, std::size_t size,
                                          holder_constructor construct, void *const *arguments,
                                          bool runs_nothing = false);

} // namespace quorl::python::objects

namespace quorl::python::detail {
template <class Holder, class Indices, class... Args> struct holder_construction;
template <class Holder, std::size_t... I, class... Args>
struct holder_construction<Holder, std::index_sequence<I...>, Args...> {
    static_assert(std::is_base_of_v<instance_holder, Holder>,
                  "Holder must derive from instance_holder");
    static instance_holder *construct(void *memory, PyObject *self, void *const *arguments) {
        (void)arguments;
        return new (memory) Holder(
            self,
            static_cast<Args &&>(*static_cast<std::remove_reference_t<Args> *>(arguments[I]))...);
    }
};
template <class Holder, class... Args>
using holder_construction_for =
    holder_construction<Holder, std::index_sequence_for<Args...>, Args...>;

// Whether destroying a Holder runs nothing (instance_holder::nothing_to_run): what it declares.
template <class Holder, class = void> struct holder_runs_nothing : std::false_type {};
template <class Holder>
struct holder_runs_nothing<Holder, std::enable_if_t<Holder::runs_nothing>> : std::true_type {};

// Enters a new holder in the identity registry when tracking is on and the holder tells what it
// holds (held_object()).
template <class Holder, class = void> struct identity_of_holder {
    static void enter(PyObject *, Holder *) noexcept {}
};
template <class Holder>
struct identity_of_holder<Holder, std::void_t<decltype(std::declval<Holder &>().held_object())>> {
    static void enter(PyObject *self, Holder *holder) noexcept {
        if (objects::identity_tracking)
            objects::track_identity(self, holder, holder->held_object());
    }
};

template <class T> inline void *address_of_argument(T &x) noexcept {
    return const_cast<void *>(static_cast<void const *>(std::addressof(x)));
}
} // namespace quorl::python::detail

namespace quorl::python::objects {

// Constructs Holder(self, args...) in memory allocated for the wrapped instance `self`; see the
// non-template install_holder.
template <class Holder, class... Args> Holder *install_holder(PyObject *self, Args &&...args) {
    if constexpr (alignof(Holder) <= holder_alignment) {
        // The common case built here: the storage is free and large enough, and its start (the
        // holder alignment past the object's start) is aligned for the holder.
        Py_ssize_t const record = Py_SIZE(self);
        if (record < 0 && sizeof(Holder) <= static_cast<std::size_t>(-record) - storage_offset &&
            reinterpret_cast<std::uintptr_t>(self) % holder_alignment == 0) {
            compat::set_size(self, static_cast<Py_ssize_t>(storage_offset)); // taken
            Holder *holder;
            try {
                holder = new (reinterpret_cast<char *>(self) + storage_offset)
                    Holder(self, static_cast<Args &&>(args)...);
            } catch (...) {
                compat::set_size(self, record); // free again
                throw;
            }
            holder->install(self, detail::holder_runs_nothing<Holder>::value);
            detail::identity_of_holder<Holder>::enter(self, holder);
            return holder;
        }
    }
    void *const arguments[sizeof...(Args) + 1] = {detail::address_of_argument(args)...};
    auto *holder = static_cast<Holder *>(
        install_holder(self, alignof(Holder), sizeof(Holder),
                       &detail::holder_construction_for<Holder, Args...>::construct, arguments,
                       detail::holder_runs_nothing<Holder>::value));
    detail::identity_of_holder<Holder>::enter(self, holder);
    return holder;
}

// A new object of the wrapped class `cls` holding Holder(self, args...) built inside it; see the
// non-template make_instance.
template <class Holder, class... Args>
PyObject *make_instance_of(PyTypeObject *cls, Args &&...args) {
    void *const arguments[sizeof...(Args) + 1] = {detail::address_of_argument(args)...};
    PyObject *self =
        make_instance(cls, additional_instance_size<Holder>(), alignof(Holder), sizeof(Holder),
                      &detail::holder_construction_for<Holder, Args...>::construct, arguments,
                      detail::holder_runs_nothing<Holder>::value);
    detail::identity_of_holder<Holder>::enter(
        self, static_cast<Holder *>(reinterpret_cast<instance<> *>(self)->holders));
    return self;
}

// The class registered for T (no new reference); TypeError "No Python class registered for C++
// class ..." and error_already_set when there is none.
template <class T> PyTypeObject *registered_class() {
    return converter::registered<T>::converters.get_class_object();
}

// For a polymorphic object, the class registered for its most-derived type when there is one,
// so that a Derived returned as Base* is seen from Python as a Derived.
template <class T> PyTypeObject *class_for_object(T const *p) {
    if constexpr (python::detail::has_type_hook<T>::value) {
        if (converter::registration const *r =
                converter::registry::query(polymorphic_type_hook<T>::type_of(*p)))
            if (r->m_python_class)
                return r->m_python_class;
    } else if constexpr (std::is_polymorphic_v<T>) {
        if (converter::registration const *r = converter::registry::query(type_info(typeid(*p))))
            if (r->m_python_class)
                return r->m_python_class;
    }
    return registered_class<T>();
}

// A new Python object of the class registered for T holding a copy of `value`. New reference;
// throws on failure (see make_instance_of).
template <class T> PyObject *make_value_instance(T const &value) {
    return make_instance_of<value_holder<T>>(registered_class<T>(), value);
}
// The same, moving `value` into the new object (left in its moved-from state).
template <class T> PyObject *make_moved_value_instance(T &value) {
    return make_instance_of<value_holder<T>>(registered_class<T>(), std::move(value));
}

// A new Python object holding the pointer `p`: taken over when passed as an rvalue (owning
// pointers), copied straight into the holder otherwise (shared and raw pointers); None for a null
// pointer. The class is that of the object's most-derived registered type. New reference; throws
// on failure (an owning pointer passed in then still owns its object).
template <class P> PyObject *make_pointer_instance(P &&p) {
    using pointer = std::remove_cv_t<std::remove_reference_t<P>>;
    using element = typename detail::pointer_traits<pointer>::element_type;
    element *raw = detail::pointer_traits<pointer>::get(p);
    if (!raw)
        return compat::new_ref(Py_None);
    return make_instance_of<pointer_holder<pointer>>(
        class_for_object<std::remove_cv_t<element>>(raw), std::forward<P>(p));
}

} // namespace quorl::python::objects
