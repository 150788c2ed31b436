// The declarations class_<T, ...> reads: bases<B...>, noncopyable, init<Args...>(...), no_init.
#pragma once

#include <quorl/python/object_core.hpp>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorl::python {

// bases<B...>: the C++ base classes of an exposed class, each exposed before it, in declaration
// order. They become the Python bases and get casts in both directions.
template <class... B> struct bases {};

// noncopyable: objects of the class are never copied into Python objects (no by-value results).
struct noncopyable {};

// no_init: the class cannot be instantiated from Python.
struct no_init_t {};
inline constexpr no_init_t no_init{};

namespace detail {
// Binds f into the class cls under name, as def() binds into a module (defined in class.hpp).
template <class F, class... Extras>
void def_in_class(api::object const &cls, char const *name, F &&f, Extras &&...extras);
} // namespace detail

// init<Args...>(extras...): a constructor T(Args...) bound as __init__. The extras are those of
// def(): keywords (arg("x"), arg("y") = 0.0), a docstring, call policies, in any order. They are
// copied, so an init object may outlive the expression that made it.
template <class... Args> class init {
public:
    // The function class_<T> supplies: builds the T in the instance `self` from the arguments.
    using constructor_function = void (*)(api::object const &, Args...);

    init() noexcept : m_bind(&bind_without_extras) {}

    template <class... Extras, class = std::enable_if_t<(sizeof...(Extras) > 0)>>
    explicit init(Extras const &...extras)
        : m_extras(std::make_shared<std::tuple<Extras...>>(extras...)),
          m_bind(&bind_with_extras<Extras...>) {}

    // Binds `construct` as __init__ of `cls` with the extras given here.
    void bind(api::object const &cls, constructor_function construct) const {
        m_bind(cls, construct, m_extras.get());
    }

private:
    using bind_function = void (*)(api::object const &, constructor_function, void const *);

    static void bind_without_extras(api::object const &cls, constructor_function construct,
                                    void const *) {
        detail::def_in_class(cls, "__init__", construct);
    }

    template <class... Extras>
    static void bind_with_extras(api::object const &cls, constructor_function construct,
                                 void const *extras) {
        std::apply(
            [&](Extras const &...e) { detail::def_in_class(cls, "__init__", construct, e...); },
            *static_cast<std::tuple<Extras...> const *>(extras));
    }

    std::shared_ptr<void const> m_extras;
    bind_function m_bind;
};

namespace detail {
// Marks the init of a factory (see below).
template <class F> struct factory {};
template <class F, class = void> struct is_factory_candidate : std::false_type {};
template <class F>
struct is_factory_candidate<
    F, std::enable_if_t<std::is_class_v<F>, std::void_t<decltype(&F::operator())>>>
    : std::true_type {};
template <class R, class... A> struct is_factory_candidate<R (*)(A...)> : std::true_type {};
} // namespace detail

// init(factory, extras...): a constructor from a factory function, bound as __init__ with the
// extras of def() (keywords, a docstring, call policies). The instance holds what the factory
// returns: a T result as the class holds its objects, a T* (owned from then on) or a
// std::unique_ptr<T> through a std::unique_ptr<T> (or the class's std::shared_ptr<T>), a
// std::shared_ptr<T> shared.
template <class F, class... Extras> class init<detail::factory<F>, Extras...> {
public:
    explicit init(F f, Extras const &...extras) : m_function(std::move(f)), m_extras(extras...) {}

    F const &function() const noexcept { return m_function; }
    std::tuple<Extras...> const &extras() const noexcept { return m_extras; }

private:
    F m_function;
    std::tuple<Extras...> m_extras;
};
template <class F, class... Extras,
          class = std::enable_if_t<detail::is_factory_candidate<std::decay_t<F>>::value>>
init(F, Extras...) -> init<detail::factory<std::decay_t<F>>, Extras...>;

namespace detail {
template <class T> struct is_bases : std::false_type {};
template <class... B> struct is_bases<bases<B...>> : std::true_type {};

template <class T> struct is_init : std::false_type {};
template <class... A> struct is_init<init<A...>> : std::true_type {};
template <class T> struct is_factory_init : std::false_type {};
template <class F, class... E> struct is_factory_init<init<factory<F>, E...>> : std::true_type {};
} // namespace detail

} // namespace quorl::python
