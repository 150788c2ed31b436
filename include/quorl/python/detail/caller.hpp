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

// The index of the first argument whose stage 1 refuses argv[I], or -1.
template <class... A, std::size_t... I>
int first_rejected(PyObject *const *argv, std::index_sequence<I...>) {
    int rejected = -1;
    ((rejected < 0 && !converter::argument_converter_t<A>(argv[I]).convertible()
          ? (void)(rejected = static_cast<int>(I))
          : (void)0),
     ...);
    (void)argv;
    return rejected;
}

// The signature entries of result R (converted by RC) and parameters A...: constant data, with
// the type names filled in at the first request.
template <class RC, class R, class... A> struct signature_data {
    static inline objects::signature_entry elements[] = {
        {nullptr, &RC::get_pytype, is_lvalue_parameter_v<R>,
         converter::python_name_for_result<RC, R>()},
        {nullptr, &converter::expected_pytype_for_arg<A>::get_pytype, is_lvalue_parameter_v<A>,
         converter::python_name_for_arg<A>()}...,
        {nullptr, nullptr, false, nullptr}};
    static constexpr std::type_info const *types[] = {
        &typeid(std::remove_cv_t<std::remove_reference_t<R>>),
        &typeid(std::remove_cv_t<std::remove_reference_t<A>>)...};
};

template <class RC, class R, class... A> objects::signature_info signature_of() {
    using data = signature_data<RC, R, A...>;
    objects::signature_info info =
        objects::named_signature(data::elements, data::types, 1 + sizeof...(A));
    info.star = star_parameters<A...>::value;
    return info;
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

// One call of f with the arguments at argv: stage 1 of every conversion, then, if all of them
// succeeded and the policies allow it, stage 2 for each argument, the call and the result.
template <class R, class... A, class F, class Policies, std::size_t... I>
inline PyObject *call_with_arguments(F &f, Policies &policies, PyObject *const *argv,
                                     std::index_sequence<I...>) {
    using result_converter = typename result_converter_for<Policies, R>::type;
    argument_slots<std::index_sequence<I...>, A...> c(argv);
    if (!c.convertible())
        return nullptr;
    if constexpr ((0 + ... +
                   int(converter::detail::is_unique_ptr<converter::detail::bare_t<A>>::value)) >
                  1) {
        if (takes_over_twice<A...>(c, std::index_sequence<I...>()))
            return nullptr;
    }
    if (!policies.precall(argv, sizeof...(A)))
        return nullptr;
    if constexpr (sizeof...(A) > 1 &&
                  (false || ... || has_unchanged<converter::argument_converter_t<A>>::value))
        convert_keeping_objects<A...>(c, argv, std::index_sequence<I...>());
    PyObject *result;
    if constexpr (std::is_void_v<R>) {
        detail::invoke(f, detail::slot<I, A>(c)()...);
        result = compat::new_ref(Py_None);
    } else {
        result = result_converter()(detail::invoke(f, detail::slot<I, A>(c)()...));
    }
    return policies.postcall(argv, sizeof...(A), result);
}

// Whether F is plain data that fits a compact caller's storage.
template <class F>
inline constexpr bool
    is_compact_data_v = sizeof(F) <= objects::compact_caller::capacity &&
                        alignof(F) <= alignof(void *) &&
                        std::is_trivially_copyable_v<F> &&std::is_trivially_destructible_v<F>;

// Whether a function object of class F called with Signature's arguments can be read back from
// its stored bytes: const-callable (a stored copy is never changed) and plain data. The accessors
// of data members and lambdas capturing a member pointer or a few values are such objects.
template <class F, class Signature> struct is_compact_function_object : std::false_type {};
template <class F, class R, class... A>
struct is_compact_function_object<F, type_list<R, A...>>
    : std::bool_constant<std::is_class_v<F> && is_compact_data_v<F> &&
                         std::is_invocable_v<F const &, A...>> {};

// Whether the caller of F with Policies can be an objects::compact_caller.
template <class F, class Policies>
inline constexpr bool is_compact_callable_v =
    (std::is_member_function_pointer_v<F> ||
     (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>)) &&
    is_compact_data_v<F> &&std::is_empty_v<Policies>
        &&std::is_trivially_default_constructible_v<Policies>;

// The plain function pointer type with signature type_list<R, A...>.
template <class Signature> struct function_pointer_for;
template <class R, class... A> struct function_pointer_for<type_list<R, A...>> {
    using type = R (*)(A...);
};

template <class F, class Policies, class Signature> struct compact_invoke;
template <class F, class Policies, class R, class... A>
struct compact_invoke<F, Policies, type_list<R, A...>> {
    static int reject(PyObject *const *argv) {
        return first_rejected<A...>(argv, std::index_sequence_for<A...>());
    }
    static PyObject *call(void const *callable, PyObject *const *argv) {
        Policies policies;
        if constexpr (std::is_class_v<F>) {
            // The stored bytes of a trivially copyable object are that object.
            F const &f = *std::launder(static_cast<F const *>(callable));
            return call_with_arguments<R, A...>(f, policies, argv,
                                                std::index_sequence_for<A...>());
        } else {
            F f;
            std::memcpy(static_cast<void *>(&f), callable, sizeof(F));
            return call_with_arguments<R, A...>(f, policies, argv,
                                                std::index_sequence_for<A...>());
        }
    }
};

// The table kind of a parameter of type A, when the runtime can convert it by a table entry.
template <class A> struct table_parameter {
    using converter_type = converter::argument_converter_t<A>;
    using bare = converter::detail::bare_t<A>;
    static constexpr bool by_value =
        std::is_same_v<converter_type, converter::detail::rvalue_arg_from_python<A>>;
    static constexpr bool by_reference =
        std::is_same_v<converter_type, converter::detail::reference_arg_from_python<A>>;
    static constexpr bool by_pointer =
        std::is_same_v<converter_type, converter::detail::pointer_arg_from_python<A>> &&
        std::is_pointer_v<A>;
    static constexpr bool raw =
        std::is_same_v<converter_type, converter::detail::pyobject_arg_from_python> &&
        std::is_same_v<A, PyObject *>;
    static constexpr bool fits =
        !by_value ||
        (sizeof(bare) <= objects::table_caller::max_storage / 4 && alignof(bare) <= 16);
    // A value that views Python objects needs its conversion's storage for the call: typed path.
    static constexpr bool known = (by_value || by_reference || by_pointer || raw) && fits &&
                                  !converter::stl::holds_views_v<bare>;
    // Bytes of the call's storage a by-value parameter takes: its stage-1 record, then the value.
    static constexpr std::size_t storage = by_value ? 16 + (sizeof(bare) + 15) / 16 * 16 : 0;
    // The type whose record converts: the value, the referent or the pointee.
    using target =
        std::conditional_t<by_pointer, std::remove_cv_t<std::remove_pointer_t<bare>>, bare>;

    static converter::registration const &converters() {
        return converter::registered<target>::converters;
    }
    static void destroy(void *p) noexcept { static_cast<bare *>(p)->~bare(); }
    static constexpr objects::parameter_entry entry = {
        &converters, std::is_trivially_destructible_v<bare> || !by_value ? nullptr : &destroy,
        static_cast<unsigned short>(by_value ? sizeof(bare) : 0),
        by_value       ? objects::parameter_kind::value
        : by_reference ? objects::parameter_kind::reference
        : by_pointer   ? objects::parameter_kind::pointer
                       : objects::parameter_kind::raw,
        static_cast<unsigned char>(converter::builtin_argument_of<bare>)};

    // The converted value as the parameter takes it.
    static decltype(auto) value(void *p) noexcept {
        if constexpr (by_value)
            return *static_cast<bare const *>(p);
        else if constexpr (by_reference)
            return *static_cast<std::remove_reference_t<A> *>(p);
        else
            return static_cast<A>(p);
    }
};

template <class Signature> struct table_parameters : std::false_type {};
template <class R, class... A>
struct table_parameters<type_list<R, A...>>
    : std::bool_constant<sizeof...(A) <= objects::table_caller::max_arity &&
                         (true && ... && table_parameter<A>::known) &&
                         (0 + ... + table_parameter<A>::storage) <=
                             objects::table_caller::max_storage> {};

// Whether the policies' precall is default_call_policies' own (it always agrees).
template <class P, class = void> struct has_default_precall : std::false_type {};
template <class P>
struct has_default_precall<
    P, std::enable_if_t<
           std::is_same_v<decltype(&P::precall), decltype(&default_call_policies::precall)>>>
    : std::bool_constant<&P::precall == &default_call_policies::precall> {};

template <class P> bool policies_precall(PyObject *const *argv, std::size_t nargs) {
    P policies;
    return policies.precall(argv, nargs);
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

// The parameters a signature's own fast path converts inline: built-in integers and floating
// point by value from exact int and float objects, existing C++ objects by reference or pointer,
// and the raw object. Anything the fast path cannot decide at once goes to the runtime's table.
template <class A> struct fast_parameter {
    using table = table_parameter<A>;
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
                                  table::by_reference || table::by_pointer || table::raw;
    using holder = std::conditional_t<integer || floating, bare,
                                      std::conditional_t<string, text_value, void *>>;

    // 1: converted into `out`; 0: refused; -1: undecided (the table decides).
    static int convert(PyObject *source, holder &out) {
        if constexpr (integer || floating) {
            converter::registration const &r = converter::registered<bare>::converters;
            if (!r.m_rvalue_links || r.m_rvalue_links->next)
                return -1;
            if constexpr (floating) {
                if (!compat::is_type(source, &PyFloat_Type))
                    return -1;
                out = static_cast<bare>(compat::float_value(source));
            } else {
                long v;
                if (!compat::is_exact_int(Py_TYPE(source)) ||
                    !compat::read_long_if_fits(source, &v))
                    return -1;
                if constexpr (sizeof(bare) < sizeof(long) || std::is_unsigned_v<bare>) {
                    using limits = std::numeric_limits<bare>;
                    if (v < 0 ? (std::is_unsigned_v<bare> || v < static_cast<long>(limits::min()))
                              : (sizeof(bare) < sizeof(long) &&
                                 static_cast<unsigned long>(v) >
                                     static_cast<unsigned long>(limits::max())))
                        return -1;
                }
                out = static_cast<bare>(v);
            }
            return 1;
        } else if constexpr (string) {
            converter::registration const &r = converter::registered<bare>::converters;
            if (!r.m_rvalue_links || r.m_rvalue_links->next)
                return -1;
            PyTypeObject const *type = Py_TYPE(source);
            if (type == compat::text_type()) {
                Py_ssize_t n;
                char const *p = compat::text_as_utf8(source, &n);
                if (!p) { // text the encoding refuses: the table's stage 2 raises its error
                    PyErr_Clear();
                    return -1;
                }
                out.build(p, static_cast<std::size_t>(n));
                return 1;
            }
            return compat::is_exact_int(type) || type == &PyFloat_Type ? 0 : -1;
        } else if constexpr (object_value) {
            converter::rvalue_from_python_stage1_data d = converter::rvalue_from_python_stage1(
                source, converter::registered<bare>::converters);
            out = d.result;
            return !d.result ? 0 : d.build ? -1 : 1;
        } else if constexpr (table::raw) {
            out = source;
            return 1;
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
template <std::size_t I, class A> struct fast_slot { typename fast_parameter<A>::holder value; };
template <class Indices, class... A> struct fast_slots;
template <std::size_t... I, class... A>
struct fast_slots<std::index_sequence<I...>, A...> : fast_slot<I, A>... {};
template <std::size_t I, class A>
inline typename fast_parameter<A>::holder &fast_slot_of(fast_slot<I, A> &s) noexcept {
    return s.value;
}

template <class F, class Policies, class Signature> struct table_invoke;
template <class F, class Policies, class R, class... A>
struct table_invoke<F, Policies, type_list<R, A...>> {
    template <std::size_t... I>
    static PyObject *run(F const &f, PyObject *const *argv, void *const *values,
                         std::index_sequence<I...>) {
        using result_converter = typename result_converter_for<Policies, R>::type;
        Policies policies;
        PyObject *result;
        if constexpr (std::is_void_v<R>) {
            detail::invoke(f, table_parameter<A>::value(values[I])...);
            result = compat::new_ref(Py_None);
        } else {
            result =
                result_converter()(detail::invoke(f, table_parameter<A>::value(values[I])...));
        }
        (void)values;
        return policies.postcall(argv, sizeof...(A), result);
    }
    static constexpr bool has_fast =
        has_default_precall<Policies>::value && (true && ... && fast_parameter<A>::known);

    // The call with the table's values; with null `given`, the signature's fast path converts
    // them first and returns table_caller::undecided() when the table must decide.
    template <std::size_t... I>
    static PyObject *convert_and_run(void const *callable, PyObject *const *argv,
                                     void *const *given, std::index_sequence<I...>) {
        void *const *values = given;
        [[maybe_unused]] fast_slots<std::index_sequence<I...>, A...> held{};
        [[maybe_unused]] void *converted[sizeof...(A) + 1];
        if constexpr (has_fast && sizeof...(A) > 0) {
            if (!given) {
                int state = 1;
                ((state = state > 0 ? fast_parameter<A>::convert(argv[I], fast_slot_of<I, A>(held))
                                    : state),
                 ...);
                if (state <= 0)
                    return state < 0 ? objects::table_caller::undecided()
                                     : objects::table_caller::refused();
                ((converted[I] = fast_parameter<A>::address(fast_slot_of<I, A>(held))), ...);
                values = converted;
            }
        }
        if constexpr (std::is_class_v<F>) {
            F const &f = *std::launder(static_cast<F const *>(callable));
            return run(f, argv, values, std::index_sequence<I...>());
        } else {
            F f;
            std::memcpy(static_cast<void *>(&f), callable, sizeof(F));
            return run(f, argv, values, std::index_sequence<I...>());
        }
    }
    static PyObject *call(void const *callable, PyObject *const *argv, void *const *values) {
        return convert_and_run(callable, argv, values, std::index_sequence_for<A...>());
    }
    static constexpr objects::parameter_entry const *parameters[sizeof...(A) + 1] = {
        &table_parameter<A>::entry..., nullptr};
    using signature = signature_data<typename result_converter_for<Policies, R>::type, R, A...>;
    static_assert(star_parameters<A...>::value == 0, "star parameters are not table parameters");
    static constexpr objects::table_caller::description description = {
        &call,
        signature::elements,
        signature::types,
        has_default_precall<Policies>::value ? nullptr : &policies_precall<Policies>,
        parameters,
        sizeof...(A),
        has_fast};
};

} // namespace detail

namespace objects {

template <class F, class Policies, class Signature> class caller_py_function_impl;

// The caller of a typed C++ callable F with signature R(A...) and call policies. It reads only
// its positional arguments; stage 2 of the conversions runs only once every stage 1 succeeded.
template <class F, class Policies, class R, class... A>
class caller_py_function_impl<F, Policies, detail::type_list<R, A...>> final
    : public positional_caller {
public:
    caller_py_function_impl(F f, Policies policies)
        : positional_caller(sizeof...(A)), m_f(static_cast<F &&>(f)),
          m_policies(static_cast<Policies &&>(policies)) {}

    PyObject *call_vector(PyObject *const *argv, std::size_t nargs) override {
        if (nargs != sizeof...(A))
            return nullptr;
        return detail::call_with_arguments<R, A...>(m_f, m_policies, argv,
                                                    std::index_sequence_for<A...>());
    }
    signature_info signature() const override {
        return detail::signature_for<Policies, detail::type_list<R, A...>>::function();
    }
    int rejected_argument(PyObject *const *argv, std::size_t nargs) override {
        if (nargs != sizeof...(A))
            return -2;
        return python::detail::first_rejected<A...>(argv, std::index_sequence_for<A...>());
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
    using function_pointer = typename detail::function_pointer_for<Signature>::type;
    if constexpr (std::is_class_v<F> && std::is_empty_v<F> &&
                  std::is_convertible_v<F, function_pointer> &&
                  detail::is_compact_callable_v<function_pointer, Policies>) {
        // A lambda without captures calls the same code through its function pointer.
        return new_caller<Signature>(static_cast<function_pointer>(f), policies);
    } else if constexpr (detail::is_compact_callable_v<F, Policies> ||
                         (detail::is_compact_function_object<F, Signature>::value &&
                          std::is_empty_v<Policies> &&
                          std::is_trivially_default_constructible_v<Policies>)) {
        if constexpr (detail::table_parameters<Signature>::value) {
            return new_table_caller(detail::table_invoke<F, Policies, Signature>::description, &f,
                                    sizeof(F));
        } else {
            using signature = detail::signature_for<Policies, Signature>;
            using invoke = detail::compact_invoke<F, Policies, Signature>;
            return new compact_caller(&invoke::call, signature::function, &invoke::reject,
                                      signature::arity, &f, sizeof(F));
        }
    } else {
        return new caller_py_function_impl<F, Policies, Signature>(static_cast<F &&>(f), policies);
    }
}

} // namespace objects
} // namespace quorl::python
