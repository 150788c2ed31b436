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
#include <limits>
#include <memory>
#include <new>
#include <string>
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

// The star parameters at the end of A...: star_args, star_kwargs or both, in that order.
template <class... A> struct star_parameters {
    static constexpr unsigned compute() {
        constexpr std::size_t n = sizeof...(A);
        constexpr unsigned kinds[] = {
            objects::star_parameter_of<std::remove_cv_t<std::remove_reference_t<A>>>::value..., 0};
        unsigned star = 0;
        std::size_t i = n;
        if (i > 0 && kinds[i - 1] == objects::star_keywords) {
            star |= objects::star_keywords;
            --i;
        }
        if (i > 0 && kinds[i - 1] == objects::star_positional) {
            star |= objects::star_positional;
            --i;
        }
        for (std::size_t j = 0; j < i; ++j)
            if (kinds[j] != 0)
                return ~0u;
        return star;
    }
    static constexpr unsigned value = compute();
    static_assert(value != ~0u,
                  "star_args and star_kwargs must be the last parameters, in that order");
};

// The type a signature shows for a parameter of type A: the self of __init__ is an object.
template <class A>
using shown_parameter_t =
    std::conditional_t<std::is_same_v<A, objects::init_self>, api::object const &, A>;

// The signature entries of result R (converted by RC) and parameters A...: constant data, with
// the type names filled in at the first request.
template <class RC, class R, class... P> struct signature_data {
    static inline objects::signature_entry elements[] = {
        {nullptr, &RC::get_pytype, is_lvalue_parameter_v<R>,
         converter::python_name_for_result<RC, R>()},
        {nullptr, &converter::expected_pytype_for_arg<shown_parameter_t<P>>::get_pytype,
         is_lvalue_parameter_v<shown_parameter_t<P>>,
         converter::python_name_for_arg<shown_parameter_t<P>>()}...,
        {nullptr, nullptr, false, nullptr}};
    static constexpr std::type_info const *types[] = {
        &typeid(std::remove_cv_t<std::remove_reference_t<R>>),
        &typeid(std::remove_cv_t<std::remove_reference_t<shown_parameter_t<P>>>)...};
};

// How a parameter of type A is converted: by a table entry the runtime reads (a value of a
// registered or built-in type built in the call's storage, an existing C++ object by reference or
// pointer, the raw object), or, for every other parameter (object types, char const*,
// std::unique_ptr, star parameters, values too large for the call's storage), by its own typed
// converter: the table's stage 1 asks the entry's `accepts`, and the call converts again from
// the argument itself. ByTable is false when every parameter but the raw object converts by its
// own converter (see table_invoke::by_table).
template <class A, bool ByTable = true> struct table_parameter {
    using converter_type = converter::argument_converter_t<A>;
    using bare = converter::detail::bare_t<A>;
    static constexpr bool fits =
        sizeof(bare) <= objects::table_caller::max_storage / 4 && alignof(bare) <= 16;
    // The self of __init__: the argument itself, as the constructor takes it.
    static constexpr bool self = std::is_same_v<A, objects::init_self>;
    // A value that views Python objects needs its conversion's storage for the call: typed.
    static constexpr bool by_value =
        ByTable && fits && !self && !converter::stl::holds_views_v<bare> &&
        std::is_same_v<converter_type, converter::detail::rvalue_arg_from_python<A>>;
    static constexpr bool by_reference =
        ByTable && std::is_same_v<converter_type, converter::detail::reference_arg_from_python<A>>;
    static constexpr bool by_pointer =
        ByTable && std::is_same_v<converter_type, converter::detail::pointer_arg_from_python<A>> &&
        std::is_pointer_v<A>;
    // The raw object, or the self of __init__.
    static constexpr bool raw =
        (std::is_same_v<converter_type, converter::detail::pyobject_arg_from_python> &&
         std::is_same_v<A, PyObject *>) ||
        self;
    static constexpr bool typed = !(by_value || by_reference || by_pointer || raw);
    // Bytes of the call's storage a by-value parameter takes: its stage-1 record, then the value.
    static constexpr std::size_t storage = by_value ? 16 + (sizeof(bare) + 15) / 16 * 16 : 0;
    // The type whose record converts: the value, the referent or the pointee.
    using target =
        std::conditional_t<by_pointer, std::remove_cv_t<std::remove_pointer_t<bare>>, bare>;

    static converter::registration const &converters() {
        if constexpr (typed || self)
            return converter::registered<PyObject *>::converters; // never read
        else
            return converter::registered<target>::converters;
    }
    static void destroy(void *p) noexcept { static_cast<bare *>(p)->~bare(); }
    static bool accepts(PyObject *source) {
        if constexpr (typed)
            return converter_type(source).convertible();
        else
            return source != nullptr;
    }
    static constexpr objects::parameter_entry entry = {
        &converters,
        std::is_trivially_destructible_v<bare> || !by_value ? nullptr : &destroy,
        typed ? &accepts : nullptr,
        static_cast<unsigned short>(by_value ? sizeof(bare) : 0),
        by_value       ? objects::parameter_kind::value
        : by_reference ? objects::parameter_kind::reference
        : by_pointer   ? objects::parameter_kind::pointer
        : raw          ? objects::parameter_kind::raw
                       : objects::parameter_kind::typed,
        static_cast<unsigned char>(by_value ? converter::builtin_argument_of<bare>
                                            : converter::builtin_argument::none)};

    // The argument as the parameter takes it, from the table's value: kept for the call.
    struct taken {
        explicit taken(void *p) : m_p(p) {}
        decltype(auto) get() noexcept {
            if constexpr (by_value)
                return converter::detail::argument_value<A>(m_p);
            else if constexpr (by_reference)
                return *static_cast<std::remove_reference_t<A> *>(m_p);
            else if constexpr (self)
                return objects::init_self{static_cast<PyObject *>(m_p)};
            else
                return static_cast<A>(m_p);
        }
        // Nothing for the checks across arguments to ask (no prepare, no unchanged).
        taken &converter() noexcept { return *this; }
        void *m_p;
    };
    // A typed parameter's value is the argument itself, converted for the call. Its stage 1
    // runs again here: a converter that has changed its mind since is reported, never used.
    struct converted {
        explicit converted(void *p) : m_converter(static_cast<PyObject *>(p)) {
            if (!m_converter.convertible())
                objects::report_argument_no_longer_converts(static_cast<PyObject *>(p));
        }
        decltype(auto) get() { return m_converter(); }
        converter_type &converter() noexcept { return m_converter; }
        converter_type m_converter;
    };
    using value_for_call = std::conditional_t<typed, converted, taken>;
};

// Whether the policies' precall is default_call_policies' own (it always agrees).
template <class P, class = void> struct has_default_precall : std::false_type {};
template <class P>
struct has_default_precall<
    P, std::enable_if_t<
           std::is_same_v<decltype(&P::precall), decltype(&default_call_policies::precall)>>>
    : std::bool_constant<&P::precall == &default_call_policies::precall> {};

// Whether F and its policies are kept in the caller's own bytes: plain data that fits, and
// policies without state. Anything else lives in a block the caller owns.
template <class F>
inline constexpr bool
    is_small_plain_data_v = sizeof(F) <= objects::table_caller::capacity &&
                            alignof(F) <= alignof(void *) &&
                            std::is_trivially_copyable_v<F> &&std::is_trivially_destructible_v<F>;
template <class P>
inline constexpr bool is_stateless_v =
    std::is_empty_v<P> &&std::is_trivially_default_constructible_v<P>;
template <class F, class Policies>
inline constexpr bool is_stored_inline_v = is_small_plain_data_v<F> &&is_stateless_v<Policies>;

// A callable with its policies, in a block of its own.
template <class F, class Policies> struct stored_callable {
    F f;
    Policies policies;
    static void release(void *p) noexcept { delete static_cast<stored_callable *>(p); }
};

// The callable and the policies from the caller's bytes.
template <class F, class Policies> struct callable_access {
    static constexpr bool inline_ = is_stored_inline_v<F, Policies>;
    // The callable the bytes are (inline_): a trivially copyable object's bytes are that object;
    // a call that changes it changes the caller's own copy, as a stored member would be.
    static F &inline_function(void const *bytes) noexcept {
        return *std::launder(static_cast<F *>(const_cast<void *>(bytes)));
    }
    // The block the bytes point to (not inline_).
    static stored_callable<F, Policies> *block(void const *bytes) noexcept {
        stored_callable<F, Policies> *p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
};

template <class F, class Policies>
bool policies_precall(void const *callable, PyObject *const *argv, std::size_t nargs) {
    if constexpr (callable_access<F, Policies>::inline_)
        return Policies().precall(argv, nargs);
    else
        return callable_access<F, Policies>::block(callable)->policies.precall(argv, nargs);
}

// The value of an exact float object: the one place the header layer reads a float.
inline double exact_float_value(PyObject *source) noexcept {
    return compat::float_value(source);
}

// A std::string a fast path builds only once the argument converts: a refused call constructs
// and destroys nothing.
struct text_value {
    alignas(std::string) unsigned char storage[sizeof(std::string)];
    bool built = false;
    void build(char const *p, std::size_t n) {
        new (storage) std::string(p, n);
        built = true;
    }
    ~text_value() {
        if (built)
            std::launder(reinterpret_cast<std::string *>(storage))->~basic_string();
    }
};

// The parameters a signature's own fast path converts inline: built-in kinds by their rule,
// existing C++ objects by value, reference or pointer, the raw object, and the typed parameters
// by their own converters. Anything the fast path cannot decide at once goes to the runtime's
// table.
template <class A, bool ByTable = true> struct fast_parameter {
    using table = table_parameter<A, ByTable>;
    using bare = typename table::bare;
    static constexpr bool builtin =
        converter::builtin_argument_of<bare> != converter::builtin_argument::none;
    static constexpr bool integer = table::by_value && builtin && std::is_integral_v<bare>;
    static constexpr bool floating = table::by_value && builtin && std::is_floating_point_v<bare>;
    static constexpr bool string = table::by_value && converter::builtin_argument_of<bare> ==
                                                          converter::builtin_argument::string;
    // A value the registry converts: an existing C++ object is taken at once.
    static constexpr bool object_value = table::by_value && !builtin && std::is_class_v<bare>;
    static constexpr bool known = integer || floating || string || object_value ||
                                  table::by_reference || table::by_pointer || table::raw ||
                                  table::typed;
    using holder = std::conditional_t<integer || floating, bare,
                                      std::conditional_t<string, text_value, void *>>;

    // 1: converted into `out`; 0: refused; -1: undecided (the table decides). The built-in kinds
    // take what their rule accepts (converter::accepted_by_rule); an accepted object whose value
    // may raise (out of range, text without UTF-8) is left to the table's stage 2.
    static int convert(PyObject *source, holder &out) {
        if constexpr (integer || floating || string) {
            // What the rule does not accept is left to the table, which applies all of it; a
            // string parameter hears the refusal at once (it is the overload most often tried
            // with a number). Floating point reads only an exact float here, which the rule
            // accepts: an int's value may raise, so the table's stage 2 reads it.
            converter::registration const &r = converter::registered<bare>::converters;
            if constexpr (string) {
                switch (converter::decide_builtin<bare>(source, r)) {
                case converter::builtin_decision::refuse:
                    return 0;
                case converter::builtin_decision::undecided:
                    return -1;
                case converter::builtin_decision::accept:
                    break;
                }
            } else if constexpr (floating) {
                if (!converter::builtin_only(r) || !compat::is_type(source, &PyFloat_Type))
                    return -1;
                QUORL_PYTHON_ASSERT(converter::accepted_by_rule(converter::builtin_rule::floating,
                                                                Py_TYPE(source)),
                                    "accepted_by_rule(floating, exact float)");
            } else if (!converter::builtin_only(r) ||
                       !converter::accepted_by_rule(converter::builtin_rule::integer,
                                                    Py_TYPE(source))) {
                return -1;
            }
            if constexpr (floating) {
                out = static_cast<bare>(exact_float_value(source));
            } else if constexpr (integer) {
                long v;
                if (!compat::read_long_if_fits(source, &v))
                    return -1;
                if constexpr (sizeof(bare) < sizeof(long) || std::is_unsigned_v<bare>) {
                    // One unsigned comparison: v - low lies within the range's width exactly
                    // when low <= v <= high (an unsigned type's values above LONG_MAX are left
                    // to the table).
                    using limits = std::numeric_limits<bare>;
                    constexpr auto low =
                        static_cast<unsigned long>(static_cast<long>(limits::min()));
                    constexpr unsigned long high =
                        static_cast<unsigned long>(limits::max()) <
                                static_cast<unsigned long>(std::numeric_limits<long>::max())
                            ? static_cast<unsigned long>(limits::max())
                            : static_cast<unsigned long>(std::numeric_limits<long>::max());
                    if constexpr (low == 0 && high == static_cast<unsigned long>(
                                                          std::numeric_limits<long>::max())) {
                        if (v < 0)
                            return -1;
                    } else if (static_cast<unsigned long>(v) - low > high - low) {
                        return -1;
                    }
                }
                out = static_cast<bare>(v);
            } else {
                Py_ssize_t n;
                char const *p = compat::text_as_utf8(source, &n);
                if (!p) { // text the encoding refuses: the table's stage 2 raises its error
                    PyErr_Clear();
                    return -1;
                }
                out.build(p, static_cast<std::size_t>(n));
            }
            return 1;
        } else if constexpr (object_value) {
            converter::rvalue_from_python_stage1_data d = converter::rvalue_from_python_stage1(
                source, converter::registered<bare>::converters);
            out = d.result;
            return !d.result ? 0 : d.build ? -1 : 1;
        } else if constexpr (table::raw) {
            out = source;
            return 1;
        } else if constexpr (table::typed) {
            out = source;
            return table::accepts(source) ? 1 : 0;
        } else {
            if (table::by_pointer && source == Py_None) {
                out = nullptr;
                return 1;
            }
            out = converter::get_lvalue_from_python(
                source, converter::registered<typename table::target>::converters);
            return out ? 1 : 0;
        }
    }
    // The value's address as the table's values hold it.
    static void *address(holder &h) noexcept {
        if constexpr (integer || floating)
            return &h;
        else if constexpr (string)
            return h.storage;
        else
            return h;
    }
};

// The values a fast path converts, one slot per parameter.
template <std::size_t I, class A, bool ByTable> struct fast_slot {
    typename fast_parameter<A, ByTable>::holder value;
};
template <bool ByTable, class Indices, class... A> struct fast_slots;
template <bool ByTable, std::size_t... I, class... A>
struct fast_slots<ByTable, std::index_sequence<I...>, A...> : fast_slot<I, A, ByTable>... {};
template <std::size_t I, class A, bool ByTable>
inline typename fast_parameter<A, ByTable>::holder &
fast_slot_of(fast_slot<I, A, ByTable> &s) noexcept {
    return s.value;
}

// The call of a bound callable: a plain function directly, anything else as INVOKE does.
template <class F, class... V> inline decltype(auto) call_callable(F &f, V &&...values) {
    if constexpr (std::is_pointer_v<F>)
        return f(static_cast<V &&>(values)...);
    else
        return detail::invoke(f, static_cast<V &&>(values)...);
}

// The values of one call held together, each as its parameter takes it (the typed ones with
// their converters), for the checks across arguments before the call.
template <std::size_t I, class V> struct call_value {
    explicit call_value(void *p) : value(p) {}
    V value;
};
template <class Indices, class... V> struct call_values;
template <std::size_t... I, class... V>
struct call_values<std::index_sequence<I...>, V...> : call_value<I, V>... {
    explicit call_values(void *const *values) : call_value<I, V>(values[I])... { (void)values; }
};
template <std::size_t I, class V> inline V &call_value_of(call_value<I, V> &v) noexcept {
    return v.value;
}
// The converter of argument I, as the checks below read it.
template <std::size_t I, class A, class Values> inline auto &slot(Values &v) noexcept {
    return call_value_of<I>(v).converter();
}

// Whether two std::unique_ptr parameters would take over the same object: TypeError then.
template <class... A, std::size_t... I, class Slots>
bool takes_over_twice(Slots &c, std::index_sequence<I...>) {
    void const *holders[] = {
        nullptr, [&]() -> void const * {
            if constexpr (converter::detail::is_unique_ptr<converter::detail::bare_t<A>>::value)
                return slot<I, A>(c).holder();
            else
                return nullptr;
        }()...};
    for (std::size_t i = 1; i <= sizeof...(A); ++i)
        for (std::size_t j = i + 1; j <= sizeof...(A); ++j)
            if (holders[i] && holders[i] == holders[j]) {
                PyErr_Format(PyExc_TypeError,
                             "arguments %d and %d are the same object, which only one "
                             "std::unique_ptr parameter can take over",
                             static_cast<int>(i), static_cast<int>(j));
                return true;
            }
    return false;
}

// Converters whose stage 2 may run Python code (prepare()), and those that found an existing
// C++ object in stage 1 that such code could take over or destroy (unchanged()).
template <class C, class = void> struct has_prepare : std::false_type {};
template <class C>
struct has_prepare<C, std::void_t<decltype(std::declval<C &>().prepare())>> : std::true_type {};
template <class C, class = void> struct has_unchanged : std::false_type {};
template <class C>
struct has_unchanged<C, std::void_t<decltype(std::declval<C const &>().unchanged(nullptr))>>
    : std::true_type {};

// Stage 2 of every argument ahead of the call; when a build step ran (it may run Python code,
// an item's __index__, that takes over or destroys a C++ object another argument found in stage
// 1), each existing object is looked up again: TypeError when one is gone.
template <class... A, std::size_t... I, class Slots>
void convert_keeping_objects(Slots &c, PyObject *const *argv, std::index_sequence<I...>) {
    bool builds = false;
    auto prepare = [&](auto &converter) {
        if constexpr (has_prepare<std::remove_reference_t<decltype(converter)>>::value)
            builds = converter.prepare() || builds;
    };
    (prepare(slot<I, A>(c)), ...);
    if (!builds)
        return;
    int lost = -1;
    auto check = [&](auto const &converter, PyObject *source, int index) {
        using type = std::remove_cv_t<std::remove_reference_t<decltype(converter)>>;
        if constexpr (has_unchanged<type>::value) {
            if (lost < 0 && !converter.unchanged(source))
                lost = index;
        }
    };
    (check(slot<I, A>(c), argv[I], static_cast<int>(I)), ...);
    if (lost >= 0)
        converter::throw_lost_object(static_cast<unsigned>(lost) + 1);
}

template <class F, class Policies, class Signature> struct table_invoke;
template <class F, class Policies, class R, class... A>
struct table_invoke<F, Policies, type_list<R, A...>> {
    static_assert(sizeof...(A) <= objects::table_caller::max_arity,
                  "a bound C++ function takes at most 16 parameters");
    // Every parameter converts by its own converter (ByTable false) when the by-value ones do
    // not fit the call's storage together, or when a std::unique_ptr parameter has company (two
    // must not take over one object, and another argument's build step may run Python code that
    // takes it first), or when a typed value's stage 2 may run Python code that could take over
    // or destroy an object another argument found: the checks below need all the converters at
    // hand.
    static constexpr bool fits_storage =
        (0 + ... + table_parameter<A>::storage) <= objects::table_caller::max_storage;
    static constexpr int unique_ptrs =
        (0 + ... + int(converter::detail::is_unique_ptr<converter::detail::bare_t<A>>::value));
    static constexpr bool typed_builds =
        (false || ... ||
         (table_parameter<A>::typed &&
          std::is_same_v<converter::argument_converter_t<A>,
                         converter::detail::rvalue_arg_from_python<A>>));
    static constexpr bool by_table =
        fits_storage && !(sizeof...(A) > 1 && (unique_ptrs > 0 || typed_builds));
    using access = callable_access<F, Policies>;
    template <class T> using argument = typename table_parameter<T, by_table>::value_for_call;

    template <std::size_t... I>
    static PyObject *run(F &f, Policies &policies, PyObject *const *argv, void *const *values,
                         std::index_sequence<I...> indices) {
        using result_converter = typename result_converter_for<Policies, R>::type;
        PyObject *result;
        if constexpr (by_table) {
            // The arguments are temporaries of the full expression: typed ones keep their
            // converted values until the result is converted.
            if constexpr (std::is_void_v<R>) {
                call_callable(f, argument<A>(values[I]).get()...);
                result = compat::new_ref(Py_None);
            } else {
                result = result_converter()(call_callable(f, argument<A>(values[I]).get()...));
            }
        } else {
            call_values<std::index_sequence<I...>, argument<A>...> v(values);
            if constexpr (unique_ptrs > 1) {
                if (takes_over_twice<A...>(v, indices))
                    return nullptr;
            }
            if constexpr (sizeof...(A) > 1 &&
                          (false || ... ||
                           has_unchanged<converter::argument_converter_t<A>>::value))
                convert_keeping_objects<A...>(v, argv, indices);
            if constexpr (std::is_void_v<R>) {
                call_callable(f, call_value_of<I>(v).get()...);
                result = compat::new_ref(Py_None);
            } else {
                result = result_converter()(call_callable(f, call_value_of<I>(v).get()...));
            }
        }
        (void)values;
        (void)indices;
        return policies.postcall(argv, sizeof...(A), result);
    }
    static constexpr bool has_fast = has_default_precall<Policies>::value &&
                                     (true && ... && fast_parameter<A, by_table>::known);

    template <std::size_t... I>
    static PyObject *run_stored(void const *callable, PyObject *const *argv, void *const *values,
                                std::index_sequence<I...> indices) {
        if constexpr (access::inline_ && !std::is_class_v<F>) {
            Policies policies;
            F f;
            std::memcpy(static_cast<void *>(&f), callable, sizeof(F));
            return run(f, policies, argv, values, indices);
        } else if constexpr (access::inline_) {
            Policies policies;
            return run(access::inline_function(callable), policies, argv, values, indices);
        } else {
            auto *block = access::block(callable);
            return run(block->f, block->policies, argv, values, indices);
        }
    }

    // The call with the table's values; with null `given`, the signature's fast path converts
    // them first and returns table_caller::undecided() when the table must decide.
    template <std::size_t... I>
    static PyObject *convert_and_run(void const *callable, PyObject *const *argv,
                                     void *const *given, std::index_sequence<I...> indices) {
        void *const *values = given;
        [[maybe_unused]] fast_slots<by_table, std::index_sequence<I...>, A...> held{};
        [[maybe_unused]] void *converted[sizeof...(A) + 1];
        if constexpr (has_fast && sizeof...(A) > 0) {
            if (!given) {
                int state = 1;
                ((state = state > 0 ? fast_parameter<A, by_table>::convert(
                                          argv[I], fast_slot_of<I, A, by_table>(held))
                                    : state),
                 ...);
                if (state <= 0)
                    return state < 0 ? objects::table_caller::undecided()
                                     : objects::table_caller::refused();
                ((converted[I] =
                      fast_parameter<A, by_table>::address(fast_slot_of<I, A, by_table>(held))),
                 ...);
                values = converted;
            }
        }
        return run_stored(callable, argv, values, indices);
    }
    static PyObject *call(void const *callable, PyObject *const *argv, void *const *values) {
        return convert_and_run(callable, argv, values, std::index_sequence_for<A...>());
    }
    static constexpr objects::parameter_entry const *parameters[sizeof...(A) + 1] = {
        &table_parameter<A, by_table>::entry..., nullptr};
    using signature = signature_data<typename result_converter_for<Policies, R>::type, R, A...>;
    static constexpr objects::table_caller::description description = {
        &call,
        signature::elements,
        signature::types,
        has_default_precall<Policies>::value ? nullptr : &policies_precall<F, Policies>,
        access::inline_ ? nullptr : &stored_callable<F, Policies>::release,
        parameters,
        sizeof...(A),
        static_cast<unsigned char>(star_parameters<A...>::value),
        has_fast};
};

// Whether a result converter finds existing instances (see objects::identity_tracking).
template <class RC, class = void> struct needs_identity : std::false_type {};
template <class RC>
struct needs_identity<RC, std::enable_if_t<RC::needs_identity>> : std::true_type {};
template <class Policies, class Signature> struct result_needs_identity;
template <class Policies, class R, class... A>
struct result_needs_identity<Policies, type_list<R, A...>>
    : needs_identity<typename result_converter_for<Policies, R>::type> {};

// The plain function pointer type with signature type_list<R, A...>.
template <class Signature> struct function_pointer_for;
template <class R, class... A> struct function_pointer_for<type_list<R, A...>> {
    using type = R (*)(A...);
};

} // namespace detail

namespace objects {

// A new caller of f with signature Signature (type_list<R, A...>), owned by the caller of this
// function: a table caller with f and the policies in its own bytes when they are plain data, in
// a block it owns otherwise.
template <class Signature, class F, class Policies>
inline py_function_impl_base *new_caller(F f, Policies const &policies) {
    using function_pointer = typename detail::function_pointer_for<Signature>::type;
    if constexpr (detail::result_needs_identity<Policies, Signature>::value)
        enable_identity_tracking();
    if constexpr (std::is_class_v<F> && std::is_empty_v<F> &&
                  std::is_convertible_v<F, function_pointer> &&
                  detail::is_stored_inline_v<function_pointer, Policies>) {
        // A lambda without captures calls the same code through its function pointer.
        return new_caller<Signature>(static_cast<function_pointer>(f), policies);
    } else {
        using invoke = detail::table_invoke<F, Policies, Signature>;
        if constexpr (detail::is_stored_inline_v<F, Policies>) {
            return new_table_caller(invoke::description, &f, sizeof(F));
        } else {
            std::unique_ptr<detail::stored_callable<F, Policies>> block(
                new detail::stored_callable<F, Policies>{static_cast<F &&>(f), policies});
            void *address = block.get();
            py_function_impl_base *caller =
                new_table_caller(invoke::description, &address, sizeof address);
            block.release();
            return caller;
        }
    }
}

} // namespace objects
} // namespace quorl::python
