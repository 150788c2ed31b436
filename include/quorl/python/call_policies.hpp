// Call policies: how a wrapped function's result is converted, and lifetime links between its
// arguments and result.
//
//   return_value_policy<copy_const_reference>       T const& result: a new Python copy
//   return_value_policy<copy_non_const_reference>   T& result: a new Python copy
//   return_value_policy<return_by_value>            any by-value result (the default)
//   with_custodian_and_ward<C, W>                   argument W lives as long as argument C
//   with_custodian_and_ward_postcall<C, W>          the same, where 0 names the result
//
// Argument positions count from 1 (the first parameter, `self` for methods); 0 is the result.
#pragma once

#include <quorl/python/converter/to_python_new_reference.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/object/life_support.hpp>

#include <cstddef>
#include <type_traits>

namespace quorl::python {

namespace detail {
template <class T>
inline constexpr bool is_text_pointer_v = std::is_same_v<std::remove_cv_t<T>, char const *> ||
                                          std::is_same_v<std::remove_cv_t<T>, char *>;
}

// The result conversion used when a binding names no policy: by value, or a copy of a const
// reference. Pointers and modifiable references need an explicit policy.
struct default_result_converter {
    template <class R> struct apply {
        using bare = std::remove_cv_t<std::remove_reference_t<R>>;
        static_assert(!std::is_pointer_v<bare> || detail::is_text_pointer_v<bare> ||
                          std::is_same_v<bare, PyObject *> ||
                          std::is_void_v<std::remove_pointer_t<bare>>,
                      "a function returning a pointer needs a return value policy, for example "
                      "return_value_policy<reference_existing_object> or <manage_new_object>");
        static_assert(
            !std::is_lvalue_reference_v<R> || std::is_const_v<std::remove_reference_t<R>>,
            "a function returning a modifiable reference needs a return value policy, for example "
            "return_value_policy<copy_non_const_reference> or return_internal_reference<>");
        using type = converter::to_python_value<R>;
    };
};

// Copies the referred-to value of a T const& result.
struct copy_const_reference {
    template <class R> struct apply {
        static_assert(std::is_lvalue_reference_v<R> && std::is_const_v<std::remove_reference_t<R>>,
                      "copy_const_reference applies to functions returning T const&");
        using type = converter::to_python_value<R>;
    };
};

// Copies the referred-to value of a T& result.
struct copy_non_const_reference {
    template <class R> struct apply {
        static_assert(std::is_lvalue_reference_v<R> &&
                          !std::is_const_v<std::remove_reference_t<R>>,
                      "copy_non_const_reference applies to functions returning T&");
        using type = converter::to_python_value<std::remove_reference_t<R> const &>;
    };
};

// The by-value conversion, explicitly.
struct return_by_value {
    template <class R> struct apply { using type = converter::to_python_value<R>; };
};

// No pre- or post-call action; the default result conversion.
struct default_call_policies {
    static bool precall(PyObject *const *, std::size_t) noexcept { return true; }
    static PyObject *postcall(PyObject *const *, std::size_t, PyObject *result) noexcept {
        return result;
    }
    using result_converter = default_result_converter;
};

// A result conversion chosen by ResultConverter, with Base's pre- and post-call actions.
template <class ResultConverter, class Base = default_call_policies>
struct return_value_policy : Base {
    using result_converter = ResultConverter;
};

namespace detail {
// Argument `index` (1-based) of the call, or the result for index 0; null when out of range.
inline PyObject *call_position(PyObject *const *argv, std::size_t n, std::size_t index,
                               PyObject *result) {
    if (index == 0)
        return result;
    if (index > n) {
        PyErr_SetString(PyExc_IndexError, "with_custodian_and_ward: argument index out of range");
        return nullptr;
    }
    return argv[index - 1];
}
} // namespace detail

// Keeps argument `ward` alive for as long as argument `custodian` lives, linked before the call.
template <std::size_t custodian, std::size_t ward, class Base = default_call_policies>
struct with_custodian_and_ward : Base {
    static_assert(custodian != ward, "with_custodian_and_ward: custodian and ward must differ");
    static_assert(custodian > 0 && ward > 0,
                  "with_custodian_and_ward: positions count from 1; "
                  "use with_custodian_and_ward_postcall for the result");
    static bool precall(PyObject *const *argv, std::size_t n) {
        PyObject *nurse = detail::call_position(argv, n, custodian, nullptr);
        if (!nurse)
            return false;
        PyObject *patient = detail::call_position(argv, n, ward, nullptr);
        if (!patient)
            return false;
        if (!Base::precall(argv, n))
            return false;
        return objects::make_nurse_and_patient(nurse, patient) != nullptr;
    }
};

// The same link made after the call; position 0 is the result.
template <std::size_t custodian, std::size_t ward, class Base = default_call_policies>
struct with_custodian_and_ward_postcall : Base {
    static_assert(custodian != ward,
                  "with_custodian_and_ward_postcall: custodian and ward must differ");
    static PyObject *postcall(PyObject *const *argv, std::size_t n, PyObject *result) {
        result = Base::postcall(argv, n, result);
        if (!result)
            return nullptr;
        PyObject *nurse = detail::call_position(argv, n, custodian, result);
        PyObject *patient = nurse ? detail::call_position(argv, n, ward, result) : nullptr;
        if (!patient || !objects::make_nurse_and_patient(nurse, patient)) {
            Py_DECREF(result);
            return nullptr;
        }
        return result;
    }
};

} // namespace quorl::python
