// Casts between registered C++ classes: the process-wide inheritance graph and its cast cache.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/type_id.hpp>

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quorl::python {

// Names the most-derived type of an object of a class hierarchy that identifies its own types
// (a kind() field, a tag), beside or instead of RTTI. Specialise it for the hierarchy's base
// before exposing the classes:
//
//   template <> struct quorl::python::polymorphic_type_hook<Shape> {
//       static type_info type_of(Shape const &s) {
//           return s.kind == Shape::circle ? type_id<Circle>() : type_id<Shape>();
//       }
//   };
//
// A Shape result (pointer, reference, smart pointer) then becomes an instance of the class
// exposed for the type named, and the object is cast to it with static_cast: the type named must
// be the object's own type or a base of it that is exposed with bases<...> down from Shape.
// A type with no exposed class is seen as Shape. The primary template names nothing.
template <class T> struct polymorphic_type_hook {};

namespace detail {
template <class T, class = void> struct has_type_hook : std::false_type {};
template <class T>
struct has_type_hook<
    T, std::void_t<decltype(polymorphic_type_hook<T>::type_of(std::declval<T const &>()))>>
    : std::true_type {};
} // namespace detail

// Whether objects of T can be of a more-derived type than T: polymorphic, or with a type hook.
template <class T>
inline constexpr bool has_dynamic_type =
    std::is_polymorphic_v<T> || detail::has_type_hook<std::remove_cv_t<T>>::value;

} // namespace quorl::python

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
    // A hooked type is cast by static_cast, from this object's own address.
    if constexpr (detail::has_type_hook<T>::value)
        return dynamic_id_t(object, polymorphic_type_hook<T>::type_of(*object));
    else if constexpr (std::is_polymorphic_v<T>)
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
    if constexpr (detail::has_type_hook<Source>::value) {
        // Only to the type the hook names (classes between are reached by upcasts from it).
        Source *object = static_cast<Source *>(p);
        return polymorphic_type_hook<Source>::type_of(*object) == type_id<Target>()
                   ? static_cast<Target *>(object)
                   : nullptr;
    } else
        return dynamic_cast<Target *>(static_cast<Source *>(p));
}

// Registers the casts between Derived and its base Base: always the upcast, and for polymorphic
// classes the checked downcast and both dynamic-identity functions.
template <class Derived, class Base> void register_base_casts() {
    static_assert(std::is_base_of_v<Base, Derived>,
                  "register_base_casts<Derived, Base>: Base must "
                  "be a base class of Derived");
    add_cast(type_id<Derived>(), type_id<Base>(), &upcast<Derived, Base>, false);
    if constexpr (has_dynamic_type<Base>) {
        register_dynamic_id<Derived>();
        register_dynamic_id<Base>();
        add_cast(type_id<Base>(), type_id<Derived>(), &downcast<Base, Derived>, true);
    }
}

} // namespace quorl::python::objects
