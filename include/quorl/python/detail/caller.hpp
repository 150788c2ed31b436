// The callers that the header layer builds from C++ callables: signature deduction, signature
// entries, and the caller implementation that converts arguments and results.
#pragma once

#include <quorl/python/call_policies.hpp>
#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/detail/invoke.hpp>
#include <quorl/python/object/py_function.hpp>
#include <quorl/python/type_id.hpp>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quorl::python {

namespace detail {

template <class... T> struct type_list {};

// The signature of a callable as type_list<R, A...>; a member function takes its object as a
// modifiable reference first.
template <class F, class = void> struct callable_signature {
    static constexpr bool known = false;
};

#define QUORL_PYTHON_FREE_SIGNATURE(noexcept_)                                                    \
    template <class R, class... A> struct callable_signature<R (*)(A...) noexcept_> {             \
        static constexpr bool known = true;                                                       \
        using type = type_list<R, A...>;                                                          \
    };
QUORL_PYTHON_FREE_SIGNATURE()
QUORL_PYTHON_FREE_SIGNATURE(noexcept)
#undef QUORL_PYTHON_FREE_SIGNATURE

#define QUORL_PYTHON_MEMBER_SIGNATURE(qualifiers, self)                                           \
    template <class R, class C, class... A>                                                       \
    struct callable_signature<R (C::*)(A...) qualifiers> {                                        \
        static constexpr bool known = true;                                                       \
        using type = type_list<R, self, A...>;                                                    \
        using call_operator = type_list<R, A...>;                                                 \
    };
QUORL_PYTHON_MEMBER_SIGNATURE(, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(const, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(&, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(const &, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(noexcept, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(const noexcept, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(&noexcept, C &)
QUORL_PYTHON_MEMBER_SIGNATURE(const &noexcept, C &)
#undef QUORL_PYTHON_MEMBER_SIGNATURE

// Lambdas and other function objects with one, non-template call operator.
template <class F>
struct callable_signature<
    F, std::enable_if_t<std::is_class_v<F>, std::void_t<decltype(&F::operator())>>> {
    static constexpr bool known = true;
    using type = typename callable_signature<decltype(&F::operator())>::call_operator;
};

template <class T>
inline constexpr bool is_lvalue_parameter_v =
    std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;

// The result conversion of policies P for result type R; void results need none.
template <class P, class R> struct result_converter_for {
    using type = typename P::result_converter::template apply<R>::type;
};
struct void_result {
    static PyTypeObject const *get_pytype() noexcept { return nullptr; }
};
template <class P> struct result_converter_for<P, void> { using type = void_result; };

// The signature entries of result R (converted by RC) and parameters A...: constant data, with
// the type names filled in at the first request.
template <class RC, class R, class... A> objects::signature_info signature_of() {
    static objects::signature_entry elements[] = {
        {nullptr, &RC::get_pytype, is_lvalue_parameter_v<R>,
         converter::python_name_for_result<RC, R>()},
        {nullptr, &converter::expected_pytype_for_arg<A>::get_pytype, is_lvalue_parameter_v<A>,
         converter::python_name_for_arg<A>()}...,
        {nullptr, nullptr, false, nullptr}};
    static std::type_info const *const types[] = {
        &typeid(std::remove_cv_t<std::remove_reference_t<R>>),
        &typeid(std::remove_cv_t<std::remove_reference_t<A>>)...};
    return objects::named_signature(elements, types, 1 + sizeof...(A));
}

// The signature function and the arity of a caller with Policies and Signature (type_list<R,
// A...>).
template <class Policies, class Signature> struct signature_for;
template <class Policies, class R, class... A> struct signature_for<Policies, type_list<R, A...>> {
    static constexpr std::size_t arity = sizeof...(A);
    static constexpr objects::signature_info (*function)() =
        &signature_of<typename result_converter_for<Policies, R>::type, R, A...>;
};

// The converted arguments of one call: stage 1 runs for every argument on construction.
template <std::size_t I, class A> struct argument_slot {
    explicit argument_slot(PyObject *source) : value(source) {}
    converter::argument_converter_t<A> value;
};
template <class Indices, class... A> struct argument_slots;
template <std::size_t... I, class... A>
struct argument_slots<std::index_sequence<I...>, A...> : argument_slot<I, A>... {
    explicit argument_slots(PyObject *const *argv) : argument_slot<I, A>(argv[I])... {
        (void)argv;
    }
    bool convertible() const {
        return (true && ... &&
                static_cast<argument_slot<I, A> const &>(*this).value.convertible());
    }
};
template <std::size_t I, class A>
inline converter::argument_converter_t<A> &slot(argument_slot<I, A> &s) noexcept {
    return s.value;
}

// One call of f with the arguments at argv: stage 1 of every conversion, then, if all of them
// succeeded and the policies allow it, stage 2 for each argument, the call and the result.
template <class R, class... A, class F, class Policies, std::size_t... I>
inline PyObject *call_with_arguments(F &f, Policies &policies, PyObject *const *argv,
                                     std::index_sequence<I...>) {
    using result_converter = typename result_converter_for<Policies, R>::type;
    argument_slots<std::index_sequence<I...>, A...> c(argv);
    if (!c.convertible())
        return nullptr;
    if (!policies.precall(argv, sizeof...(A)))
        return nullptr;
    PyObject *result;
    if constexpr (std::is_void_v<R>) {
        detail::invoke(f, detail::slot<I, A>(c)()...);
        result = Py_NewRef(Py_None);
    } else {
        result = result_converter()(detail::invoke(f, detail::slot<I, A>(c)()...));
    }
    return policies.postcall(argv, sizeof...(A), result);
}

// Whether the caller of F with Policies can be an objects::compact_caller.
template <class F, class Policies>
inline constexpr bool is_compact_callable_v =
    (std::is_member_function_pointer_v<F> ||
     (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>)) &&
    sizeof(F) <=
        objects::compact_caller::capacity &&std::is_trivially_copyable_v<F>
            &&std::is_empty_v<Policies> &&std::is_trivially_default_constructible_v<Policies>;

// The plain function pointer type with signature type_list<R, A...>.
template <class Signature> struct function_pointer_for;
template <class R, class... A> struct function_pointer_for<type_list<R, A...>> {
    using type = R (*)(A...);
};

template <class F, class Policies, class Signature> struct compact_invoke;
template <class F, class Policies, class R, class... A>
struct compact_invoke<F, Policies, type_list<R, A...>> {
    static PyObject *call(void const *callable, PyObject *const *argv) {
        F f;
        std::memcpy(static_cast<void *>(&f), callable, sizeof(F));
        Policies policies;
        return call_with_arguments<R, A...>(f, policies, argv, std::index_sequence_for<A...>());
    }
};

} // namespace detail

namespace objects {

template <class F, class Policies, class Signature> class caller_py_function_impl;

// The caller of a typed C++ callable F with signature R(A...) and call policies. It reads only
// its positional arguments; stage 2 of the conversions runs only once every stage 1 succeeded.
template <class F, class Policies, class R, class... A>
class caller_py_function_impl<F, Policies, python::detail::type_list<R, A...>> final
    : public positional_caller {
public:
    caller_py_function_impl(F f, Policies policies)
        : positional_caller(sizeof...(A)), m_f(static_cast<F &&>(f)),
          m_policies(static_cast<Policies &&>(policies)) {}

    PyObject *call_vector(PyObject *const *argv, std::size_t nargs) override {
        if (nargs != sizeof...(A))
            return nullptr;
        return python::detail::call_with_arguments<R, A...>(m_f, m_policies, argv,
                                                            std::index_sequence_for<A...>());
    }
    signature_info signature() const override {
        return python::detail::signature_for<Policies,
                                             python::detail::type_list<R, A...>>::function();
    }

private:
    F m_f;
    Policies m_policies;
};

// A new caller of f with signature Signature (type_list<R, A...>): a compact caller when f is a
// pointer to function or member function and the policies are stateless, the typed caller
// otherwise. The result is owned by the caller of this function.
template <class Signature, class F, class Policies>
inline py_function_impl_base *new_caller(F f, Policies const &policies) {
    using function_pointer = typename python::detail::function_pointer_for<Signature>::type;
    if constexpr (std::is_class_v<F> && std::is_empty_v<F> &&
                  std::is_convertible_v<F, function_pointer> &&
                  python::detail::is_compact_callable_v<function_pointer, Policies>) {
        // A lambda without captures calls the same code through its function pointer.
        return new_caller<Signature>(static_cast<function_pointer>(f), policies);
    } else if constexpr (python::detail::is_compact_callable_v<F, Policies>) {
        using signature = python::detail::signature_for<Policies, Signature>;
        return new compact_caller(&python::detail::compact_invoke<F, Policies, Signature>::call,
                                  signature::function, signature::arity, &f, sizeof(F));
    } else {
        return new caller_py_function_impl<F, Policies, Signature>(static_cast<F &&>(f), policies);
    }
}

} // namespace objects
} // namespace quorl::python
