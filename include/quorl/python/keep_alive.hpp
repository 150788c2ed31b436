// Results that refer into an argument: return_internal_reference keeps the owner alive.
//
//   class_<Bag>("Bag").def("first", &Bag::first, return_internal_reference<>());
//
// The link between an argument and the result is life support: the owner (argument `owner`,
// counting from 1, `self` for methods) lives at least as long as the Python object of the result.
// Lifetime links between any two positions are with_custodian_and_ward (before the call) and
// with_custodian_and_ward_postcall (after it, 0 naming the result) in call_policies.hpp.
#pragma once

#include <quorl/python/call_policies.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/detail/wrapper_base.hpp>
#include <quorl/python/object/make_instance.hpp>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace quorl::python {

namespace detail {

// Converts a T& or T* result to a Python object that refers to the C++ object without owning it:
// the Python object that already owns it when it is a wrapper<T> object owned by Python, or the
// live instance that already holds or refers to it (the identity registry), else a new instance
// of T's class (of its most-derived registered class) holding the pointer; None for a null
// pointer. Throws error_already_set when T has no registered class.
template <class R> struct reference_to_python {
    using referred = std::remove_pointer_t<std::remove_reference_t<R>>;
    using value_type = std::remove_cv_t<referred>;
    // Bindings with this result turn the identity registry on when they are made.
    static constexpr bool needs_identity = true;
    static_assert(std::is_lvalue_reference_v<R> || std::is_pointer_v<std::remove_reference_t<R>>,
                  "this result policy applies to functions returning a reference or a pointer");
    static_assert(std::is_class_v<value_type>,
                  "a reference or pointer result is converted as an object of its exposed class: "
                  "return a pointer or reference to a class exposed with class_<...>");

    PyObject *operator()(R r) const {
        value_type *p;
        if constexpr (std::is_pointer_v<std::remove_reference_t<R>>)
            p = const_cast<value_type *>(r);
        else
            p = const_cast<value_type *>(std::addressof(r));
        if (!p)
            return compat::new_ref(Py_None);
        if (PyObject *owner = python_owner(p))
            return compat::new_ref(owner);
        if (PyObject *existing = objects::existing_instance(p))
            return compat::new_ref(existing);
        return objects::make_pointer_instance(p);
    }
    static PyTypeObject const *get_pytype() {
        return converter::registered<value_type>::converters.m_python_class;
    }
};

} // namespace detail

// The result converter that refers to an existing C++ object (see detail::reference_to_python).
struct refer_to_existing_object {
    template <class R> struct apply { using type = detail::reference_to_python<R>; };
};

// The result refers to data owned by argument `owner`: it is converted without a copy, and the
// owner is kept alive for as long as the result's Python object lives.
//
// When the referred-to object is itself owned by Python (a wrapper<T> object, which converts to
// its existing Python object), the result refers into nothing of the owner's: no link is made.
// Such a link would also close a loop that nothing could break (the owner usually keeps that
// object alive in turn, as a container of it). The converter hands out either a new object,
// whose only reference is the result, or an existing one, which has other references: the count
// tells them apart.
template <std::size_t owner = 1, class Base = default_call_policies>
struct return_internal_reference : Base {
    static_assert(owner > 0,
                  "return_internal_reference<owner>: the owner is an argument, counting from 1");
    using result_converter = refer_to_existing_object;

    static PyObject *postcall(PyObject *const *argv, std::size_t n, PyObject *result) {
        if (result && Py_REFCNT(result) == 1)
            return with_custodian_and_ward_postcall<0, owner, Base>::postcall(argv, n, result);
        return Base::postcall(argv, n, result);
    }
};

namespace detail {

// The getter result of a data member of type M: a reference into the owner when M is a class
// exposed with class_ (so `o.pos.x = 1` changes `o`), a copy otherwise (numbers, strings, and
// types converted by value). Decided when the getter runs, since only the registry knows whether
// M is exposed.
template <class M> struct member_result {
    template <class R> struct apply {
        struct type {
            static constexpr bool needs_identity = std::is_class_v<M>;
            PyObject *operator()(R r) const {
                if constexpr (std::is_class_v<M>)
                    if (converter::registered<M>::converters.m_python_class)
                        return reference_to_python<R>()(r);
                return converter::to_python_value<R>()(r);
            }
            static PyTypeObject const *get_pytype() {
                return converter::to_python_value<R>::get_pytype();
            }
        };
    };
};

// A data member's getter: a reference result keeps its owner alive.
template <class M> struct member_getter_policies : default_call_policies {
    using result_converter = member_result<M>;
    static PyObject *postcall(PyObject *const *argv, std::size_t n, PyObject *result) {
        if constexpr (std::is_class_v<M>) {
            PyTypeObject *cls = converter::registered<M>::converters.m_python_class;
            if (result && cls && Py_REFCNT(result) == 1 && PyObject_TypeCheck(result, cls))
                return with_custodian_and_ward_postcall<0, 1>::postcall(argv, n, result);
        }
        return result;
    }
};

} // namespace detail

} // namespace quorl::python
