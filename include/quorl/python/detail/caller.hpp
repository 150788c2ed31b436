// The callers that the header layer builds from C++ callables: signature deduction, signature
// entries, and the caller implementation that converts arguments and results.
#pragma once

#include <quorl/python/call_policies.hpp>
#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/detail/builtin_arguments.hpp>
#include <quorl/python/object/py_function.hpp>
#include <quorl/python/type_id.hpp>

#include <cstddef>
#include <quorl/python/detail/invoke.hpp>
#include <type_traits>
#include <utility>

namespace quorl::python {

namespace detail {

template <class... T> struct type_list {};

// The signature of a callable as type_list<R, A...>; a member function takes its object as a
// modifiable reference first.
template <class F, class = void> struct callable_signature {
    static constexpr bool known = false;
};

#define QUORL_PYTHON_FREE_SIGNATURE(noexcept_)                                                   \
    template <class R, class... A> struct callable_signature<R (*)(A...) noexcept_> {             \
        static constexpr bool known = true;                                                      \
        using type = type_list<R, A...>;                                                         \
    };
QUORL_PYTHON_FREE_SIGNATURE()
QUORL_PYTHON_FREE_SIGNATURE(noexcept)
#undef QUORL_PYTHON_FREE_SIGNATURE

#define QUORL_PYTHON_MEMBER_SIGNATURE(qualifiers, self)                                          \
    template <class R, class C, class... A> struct callable_signature<R (C::*)(A...) qualifiers> { \
        static constexpr bool known = true;                                                      \
        using type = type_list<R, self, A...>;                                                   \
        using call_operator = type_list<R, A...>;                                                \
    };
QUORL_PYTHON_MEMBER_SIGNATURE(, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(const, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(&, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(const&, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(noexcept, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(const noexcept, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(& noexcept, C&)
QUORL_PYTHON_MEMBER_SIGNATURE(const& noexcept, C&)
#undef QUORL_PYTHON_MEMBER_SIGNATURE

// Lambdas and other function objects with one, non-template call operator.
template <class F>
struct callable_signature<F, std::enable_if_t<std::is_class_v<F>, std::void_t<decltype(&F::operator())>>> {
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
    static PyTypeObject const* get_pytype() noexcept { return nullptr; }
};
template <class P> struct result_converter_for<P, void> {
    using type = void_result;
};

// The signature entries of result R (converted by RC) and parameters A...; built once.
template <class RC, class R, class... A> objects::signature_info signature_of() {
    static objects::signature_entry const elements[] = {
        {type_id<R>().name(), &RC::get_pytype, is_lvalue_parameter_v<R>},
        {type_id<A>().name(), &converter::expected_pytype_for_arg<A>::get_pytype, is_lvalue_parameter_v<A>}...,
        {nullptr, nullptr, false}};
    return {elements, elements};
}

// The converted arguments of one call: stage 1 runs for every argument on construction.
template <std::size_t I, class A> struct argument_slot {
    explicit argument_slot(PyObject* source) : value(source) {}
    argument_converter_t<A> value;
};
template <class Indices, class... A> struct argument_slots;
template <std::size_t... I, class... A>
struct argument_slots<std::index_sequence<I...>, A...> : argument_slot<I, A>... {
    explicit argument_slots(PyObject* const* argv) : argument_slot<I, A>(argv[I])... { (void)argv; }
    bool convertible() const { return (true && ... && static_cast<argument_slot<I, A> const&>(*this).value.convertible()); }
};
template <std::size_t I, class A> inline argument_converter_t<A>& slot(argument_slot<I, A>& s) noexcept {
    return s.value;
}

} // namespace detail

namespace objects {

template <class F, class Policies, class Signature> class caller_py_function_impl;

// The caller of a typed C++ callable F with signature R(A...) and call policies. It reads only
// its positional arguments; stage 2 of the conversions runs only once every stage 1 succeeded.
template <class F, class Policies, class R, class... A>
class caller_py_function_impl<F, Policies, python::detail::type_list<R, A...>> final : public py_function_impl_base {
    using result_converter = typename python::detail::result_converter_for<Policies, R>::type;
    using indices = std::index_sequence_for<A...>;

public:
    caller_py_function_impl(F f, Policies policies) : m_f(std::move(f)), m_policies(std::move(policies)) {}

    PyObject* operator()(PyObject* args, PyObject*) override {
        if (PyTuple_GET_SIZE(args) != static_cast<Py_ssize_t>(sizeof...(A))) return nullptr;
        return invoke(&PyTuple_GET_ITEM(args, 0), indices());
    }
    PyObject* call_vector(PyObject* const* argv, std::size_t nargs) override {
        if (nargs != sizeof...(A)) return nullptr;
        return invoke(argv, indices());
    }
    // One copy of the conversions and the call serves both entries: smaller modules, quicker
    // builds, for the price of one direct call.
    bool positional_only() const noexcept override { return true; }
    unsigned min_arity() const override { return sizeof...(A); }
    signature_info signature() const override {
        return python::detail::signature_of<result_converter, R, A...>();
    }

private:
    template <std::size_t... I>
    QUORL_PYTHON_NOINLINE PyObject* invoke(PyObject* const* argv, std::index_sequence<I...>) {
        python::detail::argument_slots<std::index_sequence<I...>, A...> c(argv);
        if (!c.convertible()) return nullptr;
        if (!m_policies.precall(argv, sizeof...(A))) return nullptr;
        PyObject* result;
        if constexpr (std::is_void_v<R>) {
            python::detail::invoke(m_f, python::detail::slot<I, A>(c)()...);
            result = Py_NewRef(Py_None);
        } else {
            result = result_converter()(python::detail::invoke(m_f, python::detail::slot<I, A>(c)()...));
        }
        return m_policies.postcall(argv, sizeof...(A), result);
    }

    F m_f;
    Policies m_policies;
};

} // namespace objects
} // namespace quorl::python
