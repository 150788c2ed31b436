// Casts between registered C++ classes: the process-wide inheritance graph and its cast cache.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/type_id.hpp>

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quorl::python::objects {

// Takes an object seen as the edge's source type; returns the same object seen as the target
// type, or null when the object is not of that type (a failed downcast).
using cast_function = void *(*)(void *);

// The address and C++ type of the most-derived object of the object at the argument, seen as
// its registered static type.
using dynamic_id_t = std::pair<void *, type_info>;
using dynamic_id_function = dynamic_id_t (*)(void *);

// Enters `static_type` in the graph (if new) and sets its dynamic-identity function.
QUORL_PYTHON_DECL void register_dynamic_id_aux(type_info static_type, dynamic_id_function get_id);

// Enters both types (if new) and adds the cast source -> target. An upcast is used by every
// lookup, a downcast only by find_dynamic_type. Forgets every cached failure.
QUORL_PYTHON_DECL void add_cast(type_info source, type_info target, cast_function cast,
                                bool is_downcast);

// The address of the `target` subobject of the object at `p` seen as `source`, through upcasts
// only; null when there is none or a type is unknown.
QUORL_PYTHON_DECL void *find_static_type(void *p, type_info source, type_info target);

// As find_static_type, but the object's most-derived type (from the source's dynamic-identity
// function) decides, and downcasts are used when it differs from `source`. A source without a
// dynamic-identity function is looked up statically.
QUORL_PYTHON_DECL void *find_dynamic_type(void *p, type_info source, type_info target);

// ---------------------------------------------------------------------------------------------
// The header layer's registrations.

template <class T> dynamic_id_t dynamic_id_of(void *p) {
    T *object = static_cast<T *>(p);
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_id_t(dynamic_cast<void *>(object), type_info(typeid(*object)));
    else
        return dynamic_id_t(object, type_id<T>());
}

// Registers the dynamic-identity function of T (static identity for non-polymorphic T).
template <class T> void register_dynamic_id() {
    register_dynamic_id_aux(type_id<T>(), &dynamic_id_of<T>);
}

template <class Source, class Target> void *upcast(void *p) {
    return static_cast<Target *>(static_cast<Source *>(p));
}
template <class Source, class Target> void *downcast(void *p) {
    return dynamic_cast<Target *>(static_cast<Source *>(p));
}

// Registers the casts between Derived and its base Base: always the upcast, and for polymorphic
// classes the checked downcast and both dynamic-identity functions.
template <class Derived, class Base> void register_base_casts() {
    static_assert(std::is_base_of_v<Base, Derived>,
                  "register_base_casts<Derived, Base>: Base must "
                  "be a base class of Derived");
    add_cast(type_id<Derived>(), type_id<Base>(), &upcast<Derived, Base>, false);
    if constexpr (std::is_polymorphic_v<Base>) {
        register_dynamic_id<Derived>();
        register_dynamic_id<Base>();
        add_cast(type_id<Base>(), type_id<Derived>(), &downcast<Base, Derived>, true);
    }
}

} // namespace quorl::python::objects
