// Result conversions for functions returning pointers and references, used as
// return_value_policy<...>:
//
//   copy_const_reference, copy_non_const_reference   a new Python copy of the referred-to value
//   reference_existing_object                        refers to the C++ object; Python does not own
//                                                    it, and nothing keeps it alive (see
//                                                    return_internal_reference for that)
//   manage_new_object                                takes ownership of a new object returned by
//                                                    pointer; Python deletes it
//   return_opaque_pointer                            a Python object that only carries the
//                                                    pointer; it converts back to the same pointer
//
//   def("make", &make_widget, return_value_policy<manage_new_object>());
#pragma once

#include <quorl/python/call_policies.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/object/make_instance.hpp>
#include <quorl/python/type_id.hpp>

#include <memory>
#include <type_traits>

namespace quorl::python {

namespace objects {
// The Python object carrying `pointer` for the pointee type `pointee` (a new reference; None for
// a null pointer), of a type made once per pointee type and named after it. Throws
// error_already_set on failure.
QUORL_PYTHON_DECL PyObject *opaque_pointer_to_python(void *pointer, type_info pointee);
// The pointer carried by `source` when it is an opaque-pointer object for `pointee`, else null.
QUORL_PYTHON_DECL void *opaque_pointer_from_python(PyObject *source, type_info pointee) noexcept;
// The type of the opaque-pointer objects for `pointee`, or null before the first was made.
QUORL_PYTHON_DECL PyTypeObject *opaque_pointer_type(type_info pointee) noexcept;
} // namespace objects

// Refers to the existing C++ object of a T& or T* result.
struct reference_existing_object : refer_to_existing_object {};

namespace detail {

template <class R> struct new_object_to_python {
    using pointee = std::remove_pointer_t<R>;
    static_assert(std::is_pointer_v<R> && std::is_class_v<pointee>,
                  "manage_new_object applies to functions returning a pointer to a class exposed "
                  "with class_");
    PyObject *operator()(R p) const {
        // Owned from here on: if no instance can be made, the object is deleted.
        return objects::make_pointer_instance(std::unique_ptr<pointee>(p));
    }
    static PyTypeObject const *get_pytype() {
        return converter::registered<std::remove_cv_t<pointee>>::converters.m_python_class;
    }
};

template <class T> void *locate_opaque_pointer(PyObject *source) {
    return objects::opaque_pointer_from_python(source, type_id<T>());
}

template <class R> struct opaque_pointer_to_python {
    using pointee = std::remove_cv_t<std::remove_pointer_t<R>>;
    static_assert(std::is_pointer_v<R>,
                  "return_opaque_pointer applies to functions returning a pointer");
    PyObject *operator()(R p) const {
        // Arguments of type pointee* accept the objects made here.
        static bool const registered =
            (converter::registry::insert(&locate_opaque_pointer<pointee>, type_id<pointee>()),
             true);
        (void)registered;
        try {
            return objects::opaque_pointer_to_python(
                const_cast<void *>(static_cast<void const *>(p)), type_id<pointee>());
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static PyTypeObject const *get_pytype() {
        return objects::opaque_pointer_type(type_id<pointee>());
    }
};

} // namespace detail

// Takes ownership of the new object a T* result points to.
struct manage_new_object {
    template <class R> struct apply { using type = detail::new_object_to_python<R>; };
};

// Carries a T* result as an opaque Python object, which converts back to the same T* argument.
struct return_opaque_pointer {
    template <class R> struct apply { using type = detail::opaque_pointer_to_python<R>; };
};

} // namespace quorl::python
