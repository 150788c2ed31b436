// detail::invoke: calls a function, function object, or pointer to member the way the standard
// INVOKE does (a member is reached through an object, a reference to one, or anything that
// dereferences to one), without pulling in <functional>.
#pragma once

#include <type_traits>
#include <utility>

namespace quorl::python::detail {

template <class Class, class T> inline decltype(auto) invoke_object(T &&t) {
    if constexpr (std::is_base_of_v<Class, std::decay_t<T>>)
        return std::forward<T>(t);
    else
        return *std::forward<T>(t);
}

template <class M, class Class, class T, class... A>
inline decltype(auto) invoke_member(M Class::*pm, T &&t, A &&...a) {
    if constexpr (std::is_function_v<M>)
        return (detail::invoke_object<Class>(std::forward<T>(t)).*pm)(std::forward<A>(a)...);
    else
        return (detail::invoke_object<Class>(std::forward<T>(t)).*pm);
}

template <class F, class... A> inline decltype(auto) invoke(F &&f, A &&...a) {
    using D = std::decay_t<F>;
    if constexpr (std::is_member_pointer_v<D>) {
        return invoke_member(f, std::forward<A>(a)...);
    } else {
        return std::forward<F>(f)(std::forward<A>(a)...);
    }
}

} // namespace quorl::python::detail
