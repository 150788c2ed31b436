// def(name, callable, extras...): binds a C++ callable into the current scope.
//
//   def("add", &add, (arg("a"), arg("b") = 1), "Adds two integers.");
//   def("greet", [](std::string const& who) { return "hello, " + who; });
//   def("find", &find, return_value_policy<copy_const_reference>());
//   def("f", overloads<int(int, int, int), 1>([](auto... a) { return f(a...); }));
//   def("raw", raw_function(&raw, 1));
//
// Extras follow the callable in any order: at most one docstring, one keyword group, one call
// policy and release_gil() (quorl/python/gil.hpp). Binding under a name that already holds a
// function adds an overload; the newest overload is tried first.
#pragma once

#include <quorl/python/make_function.hpp>

#include <cstddef>
#include <type_traits>

namespace quorl::python {

// The overloads of a function with trailing default arguments: one overload per parameter count
// from MinArgs to all of Signature's parameters, each calling f with that many arguments (f is
// typically a generic lambda forwarding to the C++ function, whose defaults then apply). Bound
// together they form one sequential run, so the docstring shows the optional parameters in
// brackets.
template <class Signature, std::size_t MinArgs, class F> struct overloads_t {
    using signature = Signature;
    F f;
};
template <class Signature, std::size_t MinArgs = 0, class F>
overloads_t<Signature, MinArgs, F> overloads(F f) {
    return {std::move(f)};
}

// The extra of def/.def that constructs guards of types G... (default-constructible RAII types),
// in order, around each call of the C++ callable, after the arguments were converted and before
// the result is: def("run", &run, call_guard<redirect_output, timer>()). They are destroyed in
// reverse order, also when the call throws. release_gil() is the special case
// call_guard<gil_scoped_release>() (gil.hpp), with the same compile-time check.
template <class... G> struct call_guard_t {
    static_assert(sizeof...(G) > 0, "call_guard<G...>(): name at least one guard type");
    static_assert((true && ... && std::is_default_constructible_v<G>),
                  "call_guard<G...>(): every guard type must be default-constructible");
    static_assert((true && ... && std::is_destructible_v<G>),
                  "call_guard<G...>(): every guard type must be destructible");
};
template <class... G> constexpr call_guard_t<G...> call_guard() noexcept {
    return {};
}

namespace detail {

// Whether a guard type releases the GIL, so that the callable it guards must not touch Python
// objects (gil.hpp says so for gil_scoped_release).
template <class G> struct releases_gil : std::false_type {};

template <class T> using bare_extra_t = std::remove_cv_t<std::remove_reference_t<T>>;
template <class T>
inline constexpr bool is_doc_v =
    std::is_same_v<std::decay_t<T>, char const *> || std::is_same_v<std::decay_t<T>, char *>;
template <class T>
inline constexpr bool is_keywords_v =
    std::is_base_of_v<keywords<1>, bare_extra_t<T>> || keyword_count<bare_extra_t<T>>::value > 0;
// The marker of release_gil() (quorl/python/gil.hpp).
struct release_gil_t {};
template <class T>
inline constexpr bool is_release_gil_v = std::is_same_v<bare_extra_t<T>, release_gil_t>;
template <class T> struct is_call_guard : std::false_type {};
template <class... G> struct is_call_guard<call_guard_t<G...>> : std::true_type {};
template <class T> inline constexpr bool is_call_guard_v = is_call_guard<bare_extra_t<T>>::value;
template <class T>
inline constexpr bool is_policy_v =
    !is_doc_v<T> && !is_keywords_v<T> && !is_release_gil_v<T> && !is_call_guard_v<T>;

// Whether a function of signature type_list<R, A...> can run without the GIL: Python objects
// passed or returned by value would be copied and released there, so only references to them
// are allowed.
template <class T>
inline constexpr bool touches_python_v =
    !std::is_reference_v<T> && is_object_v<std::remove_cv_t<T>>;
template <class Signature> struct runs_without_gil;
template <class R, class... A> struct runs_without_gil<type_list<R, A...>> {
    static constexpr bool value = !touches_python_v<R> && (true && ... && !touches_python_v<A>);
};

// A callable run with the GIL released: exactly two C API calls around the call, which take the
// GIL back also when the call throws. Arguments are converted before, the result after.
template <class F> struct gil_released_call {
    F f;
    template <class... A> decltype(auto) operator()(A &&...a) {
        struct unlock {
            PyThreadState *saved = PyEval_SaveThread();
            ~unlock() { PyEval_RestoreThread(saved); }
        } guard;
        return detail::invoke(f, static_cast<A &&>(a)...);
    }
};

// Guards constructed in order and destroyed in reverse (a tuple's order is unspecified).
template <class... G> struct guard_stack {};
template <class G, class... Rest> struct guard_stack<G, Rest...> {
    G first;
    guard_stack<Rest...> rest;
};

// A callable run inside the guards of call_guard<G...>().
template <class F, class... G> struct guarded_call {
    F f;
    template <class... A> decltype(auto) operator()(A &&...a) {
        guard_stack<G...> guards;
        (void)guards;
        return detail::invoke(f, static_cast<A &&>(a)...);
    }
};

// The callable of def: f itself, or f wrapped by release_gil() (innermost) and call_guard.
template <class Guard> struct apply_guard;
template <> struct apply_guard<void> {
    template <class F> static F wrap(F f) { return f; }
};
template <class... G> struct apply_guard<call_guard_t<G...>> {
    template <class F> static guarded_call<F, G...> wrap(F f) { return {std::move(f)}; }
};
template <class... E> struct find_call_guard { using type = void; };
template <class E, class... Rest> struct find_call_guard<E, Rest...> {
    using type = std::conditional_t<is_call_guard_v<E>, bare_extra_t<E>,
                                    typename find_call_guard<Rest...>::type>;
};
template <class Guard> struct guard_releases_gil : std::false_type {};
template <class... G>
struct guard_releases_gil<call_guard_t<G...>>
    : std::bool_constant<(false || ... || releases_gil<G>::value)> {};

template <bool ReleaseGil, class Guard, class F> auto guarded(F f) {
    if constexpr (ReleaseGil)
        return apply_guard<Guard>::wrap(gil_released_call<F>{std::move(f)});
    else
        return apply_guard<Guard>::wrap(std::move(f));
}

template <class T> struct keywords_size : keyword_count<bare_extra_t<T>> {};
template <> struct keywords_size<arg> : std::integral_constant<std::size_t, 1> {};

// The call policies among the extras, or default_call_policies.
template <class... E> struct find_policies { using type = default_call_policies; };
template <class E, class... Rest> struct find_policies<E, Rest...> {
    using type =
        std::conditional_t<is_policy_v<E>, bare_extra_t<E>, typename find_policies<Rest...>::type>;
};

template <class... E> struct extras_check {
    static constexpr std::size_t docs = (0 + ... + (is_doc_v<E> ? 1 : 0));
    static constexpr std::size_t keyword_groups = (0 + ... + (is_keywords_v<E> ? 1 : 0));
    static constexpr std::size_t policies = (0 + ... + (is_policy_v<E> ? 1 : 0));
    static_assert(docs <= 1, "def: at most one docstring");
    static_assert(keyword_groups <= 1,
                  "def: at most one keyword group; group names as (arg(\"a\"), arg(\"b\"))");
    static_assert(policies <= 1,
                  "def: at most one call policy (combine policies by nesting them)");
    static_assert((0 + ... + (is_call_guard_v<E> ? 1 : 0)) <= 1,
                  "def: at most one call_guard<...>(); name every guard type in it");
    using guard = typename find_call_guard<E...>::type;
    static constexpr bool release_gil = (false || ... || is_release_gil_v<E>);
    static constexpr bool without_gil = release_gil || guard_releases_gil<guard>::value;
    static constexpr std::size_t n_keywords =
        (0 + ... + (is_keywords_v<E> ? keywords_size<E>::value : 0));
};

template <class E> inline char const *doc_of(E const &e) noexcept {
    if constexpr (is_doc_v<E>)
        return e;
    else
        return nullptr;
}
template <class... E> inline char const *find_doc(E const &...e) noexcept {
    char const *doc = nullptr;
    ((doc = doc ? doc : doc_of(e)), ...);
    return doc;
}
template <class E> inline keyword_range keywords_of(E const &e) noexcept {
    if constexpr (is_keywords_v<E>)
        return e.range();
    else
        return {nullptr, nullptr};
}
template <class... E> inline keyword_range find_keywords(E const &...e) noexcept {
    keyword_range k{nullptr, nullptr};
    ((k = k.first ? k : keywords_of(e)), ...);
    return k;
}

// The first K parameters of R(A...), as type_list<R, A1...AK>.
template <std::size_t K, class Done, class Rest, class = void> struct prefix_signature {
    using type = Done; // K is 0
};
template <std::size_t K, class... D, class A, class... Rest>
struct prefix_signature<K, type_list<D...>, type_list<A, Rest...>, std::enable_if_t<(K > 0)>>
    : prefix_signature<K - 1, type_list<D..., A>, type_list<Rest...>> {};

template <class Signature> struct split_signature;
template <class R, class... A> struct split_signature<R(A...)> {
    using result = R;
    using parameters = type_list<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};

// Binds the overloads with K, K-1, ..., MinArgs parameters (longest first, so the shortest heads
// the chain and the run renders as one signature).
template <class Signature, std::size_t MinArgs, std::size_t K, class F, class Policies>
void bind_overloads(PyObject *ns, char const *name, F const &f, Policies const &policies,
                    keyword_range keywords, char const *doc) {
    using split = split_signature<Signature>;
    using prefix = typename prefix_signature<K, type_list<typename split::result>,
                                             typename split::parameters>::type;
    std::size_t const n_named = static_cast<std::size_t>(keywords.second - keywords.first);
    std::size_t const unnamed = split::arity - n_named; // keyword names cover the last parameters
    // An overload none of whose parameters is named has no keyword table at all (an empty one
    // would mark a raw function).
    api::object fn = keywords.first && K > unnamed
                         ? objects::function_object(
                               make_caller(F(f), policies, prefix()),
                               keyword_range{keywords.first, keywords.first + (K - unnamed)})
                         : objects::function_object(make_caller(F(f), policies, prefix()));
    namespace_setattr_doc(ns, name, fn, doc);
    if constexpr (K > MinArgs)
        bind_overloads<Signature, MinArgs, K - 1>(ns, name, f, policies, keywords, doc);
}

template <class T> struct is_overloads : std::false_type {};
template <class S, std::size_t M, class F>
struct is_overloads<overloads_t<S, M, F>> : std::true_type {};
template <class T> struct overloads_min_args;
template <class S, std::size_t M, class F>
struct overloads_min_args<overloads_t<S, M, F>> : std::integral_constant<std::size_t, M> {};

template <class S, std::size_t M, class F, class Policies>
void bind_overloads_of(PyObject *ns, char const *name, overloads_t<S, M, F> const &o,
                       Policies const &policies, keyword_range keywords, char const *doc) {
    using split = split_signature<S>;
    static_assert(M <= split::arity,
                  "overloads<Signature, MinArgs>: MinArgs exceeds the parameter count");
    bind_overloads<S, M, split::arity>(ns, name, o.f, policies, keywords, doc);
}

// def() into the namespace `ns`: a class for its members, the current scope when null.
template <class F, class... Extras>
void def_into(PyObject *ns, char const *name, F f, Extras const &...extras) {
    using check = detail::extras_check<Extras...>;
    using policies = typename detail::find_policies<Extras...>::type;
    char const *const doc = detail::find_doc(extras...);
    detail::keyword_range const keywords = detail::find_keywords(extras...);
    if constexpr (is_object_v<F>) {
        static_assert(sizeof...(Extras) == check::docs,
                      "def(name, object, doc): only a docstring may follow an object");
        detail::namespace_setattr_doc(ns, name, f, doc);
    } else if constexpr (detail::is_overloads<F>::value) {
        static_assert(check::n_keywords <= detail::split_signature<typename F::signature>::arity,
                      "def: more keyword names than the function has parameters");
        if constexpr (check::release_gil || !std::is_void_v<typename check::guard>) {
            auto wrapped =
                detail::guarded<check::release_gil, typename check::guard>(std::move(f.f));
            overloads_t<typename F::signature, detail::overloads_min_args<F>::value,
                        decltype(wrapped)>
                o{std::move(wrapped)};
            detail::bind_overloads_of(ns, name, o, policies(), keywords, doc);
        } else {
            detail::bind_overloads_of(ns, name, f, policies(), keywords, doc);
        }
    } else {
        using signature = typename detail::checked_signature<F>::type;
        static_assert(check::n_keywords <= detail::arity_of<signature>::value,
                      "def: more keyword names than the function has parameters");
        objects::py_function_impl_base *caller;
        if constexpr (check::release_gil || !std::is_void_v<typename check::guard>) {
            static_assert(!check::without_gil || detail::runs_without_gil<signature>::value,
                          "release_gil(): a function that runs without the GIL cannot take or "
                          "return Python objects by value (take them by reference)");
            caller = objects::new_caller<signature>(
                detail::guarded<check::release_gil, typename check::guard>(std::move(f)),
                policies());
        } else
            caller = objects::new_caller<signature>(std::move(f), policies());
        detail::namespace_def(ns, name, caller, keywords.first, keywords.second, doc);
    }
}

} // namespace detail

template <class F, class... Extras> void def(char const *name, F f, Extras const &...extras) {
    detail::def_into(nullptr, name, std::move(f), extras...);
}

} // namespace quorl::python
