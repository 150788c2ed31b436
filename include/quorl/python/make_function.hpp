// make_function: a new function object over a C++ callable, with policies and keyword names.
#pragma once

#include <quorl/python/args.hpp>
#include <quorl/python/detail/caller.hpp>
#include <quorl/python/object/function.hpp>

#include <type_traits>
#include <utility>

namespace quorl::python {

namespace detail {

template <class F> struct checked_signature {
    using bare = std::decay_t<F>;
    static_assert(
        callable_signature<bare>::known,
        "cannot deduce the signature of this callable: pass a function pointer, a member "
        "function pointer, or a function object with one non-template call operator "
        "(a generic lambda or an overloaded function needs explicit parameter types)");
    using type = typename callable_signature<bare>::type;
};

template <class List> struct arity_of;
template <class R, class... A>
struct arity_of<type_list<R, A...>> : std::integral_constant<std::size_t, sizeof...(A)> {};

template <class F, class Policies, class Signature>
inline objects::py_function make_caller(F &&f, Policies const &policies, Signature) {
    return objects::py_function(
        objects::new_caller<Signature>(std::decay_t<F>(std::forward<F>(f)), policies));
}

} // namespace detail

// A function object over f. Keyword descriptors name the last parameters; defaults make them
// optional. The returned object owns the only reference.
template <class F, class Policies = default_call_policies>
api::object make_function(F f, Policies const &policies = Policies()) {
    using signature = typename detail::checked_signature<F>::type;
    return objects::function_object(detail::make_caller(std::move(f), policies, signature()));
}

template <class F, class Policies, std::size_t N>
api::object make_function(F f, Policies const &policies, detail::keywords<N> const &keywords) {
    using signature = typename detail::checked_signature<F>::type;
    static_assert(N <= detail::arity_of<signature>::value,
                  "more keyword names than the function has parameters");
    api::object fn = objects::function_object(
        detail::make_caller(std::move(f), policies, signature()), keywords.range());
    objects::refuse_unconvertible_defaults(fn);
    return fn;
}

} // namespace quorl::python
