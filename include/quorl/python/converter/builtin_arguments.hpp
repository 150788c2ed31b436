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

// What the direct path decides for `source` as a T, while the registry holds the built-in
// converter alone: accepted (int or bool for integers; float or int for floating point; str for
// strings), refused (the other exact int, float or str objects, which the built-in converter never
// takes either), or left to builtin_argument_stage1.
enum class builtin_decision : unsigned char { accept, refuse, undecided };

template <class T>
inline builtin_decision decide_builtin(PyObject *source, registration const &converters) noexcept {
    constexpr builtin_argument kind = builtin_argument_of<T>;
    if (!converters.m_rvalue_links || converters.m_rvalue_links->next)
        return builtin_decision::undecided;
    PyTypeObject const *type = Py_TYPE(source);
    bool accept, refuse;
    if constexpr (kind == builtin_argument::floating || kind == builtin_argument::double_ ||
                  kind == builtin_argument::long_double) {
        accept = type == &PyFloat_Type || compat::is_exact_int(type);
        refuse = type == compat::text_type();
    } else if constexpr (kind == builtin_argument::string) {
        accept = type == compat::text_type();
        refuse = compat::is_exact_int(type) || type == &PyFloat_Type;
    } else if constexpr (kind == builtin_argument::wstring) {
        accept = type == &PyUnicode_Type;
        refuse = compat::is_exact_int(type) || type == &PyFloat_Type;
    } else {
        accept = compat::is_exact_int(type) || type == &PyBool_Type;
        refuse = type == &PyFloat_Type || type == compat::text_type();
    }
    return accept   ? builtin_decision::accept
           : refuse ? builtin_decision::refuse
                    : builtin_decision::undecided;
}

// The value of an object decide_builtin accepted: the built-in converter's value, and its errors
// (OverflowError, UnicodeEncodeError) as exceptions. Defined in the runtime for every type with
// a direct path.
template <class T> QUORL_PYTHON_DECL T builtin_value(PyObject *source);

// Stage 1 of a by-value argument of a type with a direct path, for an object decide_builtin left
// undecided: while the registry holds the built-in converter alone, the other exact built-in
// objects the type's rule never takes (bytes, None, lists, ...) are refused by type; every other
// object goes to rvalue_from_python_stage1.
QUORL_PYTHON_DECL rvalue_from_python_stage1_data builtin_argument_stage1(PyObject *source,
                                                                         registration const &,
                                                                         builtin_argument);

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
