// The declarations class_<T, ...> reads: bases<B...>, noncopyable, init<Args...>(...), no_init.
#pragma once

#include <quorl/python/object/py_function.hpp>
#include <quorl/python/object_core.hpp>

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
// copied (a docstring as its pointer), so an init object may outlive the expression that made it.
template <class... Args> class init {
public:
    // The function class_<T> supplies: builds the T in the instance `self` from the arguments.
    using constructor_function = void (*)(objects::init_self, Args...);

    init() noexcept = default;

    template <class... Extras, class = std::enable_if_t<(sizeof...(Extras) > 0)>>
    explicit init(Extras const &...extras)
        : m_extras(new std::tuple<std::decay_t<Extras const>...>(extras...)),
          m_kind(&extras_of<std::decay_t<Extras const>...>::kind) {}

    init(init const &other) : m_extras(other.copy_extras()), m_kind(other.m_kind) {}
    init &operator=(init const &other) {
        if (this != &other) {
            void const *copy = other.copy_extras();
            release_extras();
            m_extras = copy;
            m_kind = other.m_kind;
        }
        return *this;
    }
    ~init() { release_extras(); }

    // Binds `construct` as __init__ of `cls` with the extras given here.
    void bind(api::object const &cls, constructor_function construct) const {
        if (m_kind)
            m_kind->bind(cls, construct, m_extras);
        else
            detail::def_in_class(cls, "__init__", construct);
    }

private:
    // How the extras of one type list are copied, released and bound: plain functions, so an
    // init with extras costs no reference-counted block, virtual table or type information.
    struct extras_kind {
        void const *(*copy)(void const *);
        void (*release)(void const *) noexcept;
        void (*bind)(api::object const &, constructor_function, void const *);
    };
    template <class... Extras> struct extras_of {
        using stored = std::tuple<Extras...>;
        static void const *copy(void const *p) {
            return new stored(*static_cast<stored const *>(p));
        }
        static void release(void const *p) noexcept { delete static_cast<stored const *>(p); }
        static void bind(api::object const &cls, constructor_function construct, void const *p) {
            std::apply(
                [&](Extras const &...e) {
                    detail::def_in_class(cls, "__init__", construct, e...);
                },
                *static_cast<stored const *>(p));
        }
        static constexpr extras_kind kind{&copy, &release, &bind};
    };

    void const *copy_extras() const { return m_kind ? m_kind->copy(m_extras) : nullptr; }
    void release_extras() noexcept {
        if (m_kind)
            m_kind->release(m_extras);
    }

    void const *m_extras = nullptr;
    extras_kind const *m_kind = nullptr;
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
