// Arguments of built-in C++ types: stage 1 decides on objects of the exact built-in Python types
// without walking the registry, and stage 2 reads an accepted object with one call. The value and
// every error are the built-in converter's; only the path is shorter.
#pragma once

#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/registered.hpp>

#include <iosfwd>

namespace quorl::python::converter {

// The C++ types with a direct path; `none` for every other type.
enum class builtin_argument : unsigned char {
    none,
    signed_char,
    unsigned_char,
    short_,
    unsigned_short,
    int_,
    unsigned_int,
    long_,
    unsigned_long,
    long_long,
    unsigned_long_long,
    floating,
    double_,
    long_double,
    string,
    wstring,
};

template <class T> inline constexpr builtin_argument builtin_argument_of = builtin_argument::none;
template <>
inline constexpr builtin_argument builtin_argument_of<signed char> = builtin_argument::signed_char;
template <>
inline constexpr builtin_argument builtin_argument_of<unsigned char> =
    builtin_argument::unsigned_char;
template <>
inline constexpr builtin_argument builtin_argument_of<short> = builtin_argument::short_;
template <>
inline constexpr builtin_argument builtin_argument_of<unsigned short> =
    builtin_argument::unsigned_short;
template <> inline constexpr builtin_argument builtin_argument_of<int> = builtin_argument::int_;
template <>
inline constexpr builtin_argument builtin_argument_of<unsigned int> =
    builtin_argument::unsigned_int;
template <> inline constexpr builtin_argument builtin_argument_of<long> = builtin_argument::long_;
template <>
inline constexpr builtin_argument builtin_argument_of<unsigned long> =
    builtin_argument::unsigned_long;
template <>
inline constexpr builtin_argument builtin_argument_of<long long> = builtin_argument::long_long;
template <>
inline constexpr builtin_argument builtin_argument_of<unsigned long long> =
    builtin_argument::unsigned_long_long;
template <>
inline constexpr builtin_argument builtin_argument_of<float> = builtin_argument::floating;
template <>
inline constexpr builtin_argument builtin_argument_of<double> = builtin_argument::double_;
template <>
inline constexpr builtin_argument builtin_argument_of<long double> = builtin_argument::long_double;
template <>
inline constexpr builtin_argument builtin_argument_of<std::string> = builtin_argument::string;
template <>
inline constexpr builtin_argument builtin_argument_of<std::wstring> = builtin_argument::wstring;

// The objects a built-in parameter kind takes without the registry, while the registry holds the
// built-in converter alone: the one rule every caller and converter applies.
//  - integer: accepts an exact int or a bool;
//  - floating: accepts an exact float or int; leaves a bool to the registry;
//  - string: accepts an exact str;
//  - wstring: accepts an exact unicode object; leaves bytes to the registry;
// and refuses the other objects of the exact built-in types no rule converts otherwise (int,
// float, str, bytes, bool, None, list, tuple, dict), which are never wrapped instances and whose
// slots cannot be overridden. Any other object is undecided: the registry decides.
enum class builtin_rule : unsigned char { integer, floating, string, wstring, none };

constexpr builtin_rule rule_of(builtin_argument kind) noexcept {
    switch (kind) {
    case builtin_argument::none:
        return builtin_rule::none;
    case builtin_argument::floating:
    case builtin_argument::double_:
    case builtin_argument::long_double:
        return builtin_rule::floating;
    case builtin_argument::string:
        return builtin_rule::string;
    case builtin_argument::wstring:
        return builtin_rule::wstring;
    default:
        return builtin_rule::integer;
    }
}

// Whether the registry holds the built-in converter alone for a type: the rule's condition (a
// converter an extension adds makes the registry decide again).
inline bool builtin_only(registration const &converters) noexcept {
    return converters.m_one_rvalue_converter;
}

enum class builtin_decision : unsigned char { accept, refuse, undecided };

// Whether the rule of `rule` accepts an object of exact type `type`: the part of the rule inline
// fast paths ask (builtin_only holds).
inline bool accepted_by_rule(builtin_rule rule, PyTypeObject const *type) noexcept {
    switch (rule) {
    case builtin_rule::integer:
        return QUORL_PYTHON_LIKELY(compat::is_exact_int(type)) || type == &PyBool_Type;
    case builtin_rule::floating:
        return QUORL_PYTHON_LIKELY(type == &PyFloat_Type) || compat::is_exact_int(type);
    case builtin_rule::string:
        return type == compat::text_type();
    case builtin_rule::wstring:
        return type == &PyUnicode_Type;
    case builtin_rule::none:
        break;
    }
    return false;
}

// Whether the rule of `rule` refuses an object of exact type `type` among those overload
// resolution meets most: a str for a number, a float for an integer, an int or a float for a
// string.
inline bool refused_at_once(builtin_rule rule, PyTypeObject const *type) noexcept {
    switch (rule) {
    case builtin_rule::integer:
        return type == &PyFloat_Type || type == compat::text_type();
    case builtin_rule::floating:
        return type == compat::text_type();
    case builtin_rule::string:
    case builtin_rule::wstring:
        return compat::is_exact_int(type) || type == &PyFloat_Type;
    case builtin_rule::none:
        break;
    }
    return false;
}

// The rule's decision for the other objects it does not accept: refuse or undecided. Out of
// line: only refused arguments and objects for the registry come here.
QUORL_PYTHON_DECL builtin_decision decide_not_accepted(builtin_rule rule,
                                                       PyObject *source) noexcept;

// The rule of `rule` for `source` (builtin_only holds).
inline builtin_decision decide_by_rule(builtin_rule rule, PyObject *source) noexcept {
    if (rule == builtin_rule::none)
        return builtin_decision::undecided;
    PyTypeObject const *const type = Py_TYPE(source);
    if (accepted_by_rule(rule, type))
        return builtin_decision::accept;
    if (refused_at_once(rule, type))
        return builtin_decision::refuse;
    return decide_not_accepted(rule, source);
}

// The rule of T's kind for `source`, undecided while the registry holds more than the built-in
// converter.
template <class T>
inline builtin_decision decide_builtin(PyObject *source, registration const &converters) noexcept {
    if (!builtin_only(converters))
        return builtin_decision::undecided;
    return decide_by_rule(rule_of(builtin_argument_of<T>), source);
}

// The value of an object decide_builtin accepted: the built-in converter's value, and its errors
// (OverflowError, UnicodeEncodeError) as exceptions. Defined in the runtime for every type with
// a direct path.
template <class T> QUORL_PYTHON_DECL T builtin_value(PyObject *source);

// Whether `o` is an object of one of the exact built-in types the rule decides on by type alone.
QUORL_PYTHON_DECL bool is_known_builtin(PyObject *o) noexcept;

// A char const* argument: the UTF-8 buffer of an exact str (text without one is not
// convertible), a null pointer for None, otherwise an lvalue char found through the registry.
class cstring_argument {
public:
    explicit cstring_argument(PyObject *source) noexcept {
        registration const &r = registered<char>::converters;
        bool const builtin_only = r.m_lvalue_links && !r.m_lvalue_links->next;
        if (builtin_only &&
            (compat::is_exact_int(Py_TYPE(source)) || compat::is_type(source, &PyFloat_Type)))
            m_convertible = false;
        else
            find(source, builtin_only);
    }
    bool convertible() const noexcept { return m_convertible; }
    char const *operator()() const noexcept { return m_value; }

private:
    QUORL_PYTHON_DECL void find(PyObject *source, bool builtin_only) noexcept;

    char const *m_value = nullptr;
    bool m_convertible = false;
};

} // namespace quorl::python::converter
