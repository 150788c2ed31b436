// Arguments of built-in C++ types: stage 1 decides on objects of the exact built-in Python types
// without walking the registry, and the build step reads them directly. The value and every
// error are the built-in converter's; only the path is shorter.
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
template <> inline constexpr builtin_argument builtin_argument_of<signed char> = builtin_argument::signed_char;
template <> inline constexpr builtin_argument builtin_argument_of<unsigned char> = builtin_argument::unsigned_char;
template <> inline constexpr builtin_argument builtin_argument_of<short> = builtin_argument::short_;
template <> inline constexpr builtin_argument builtin_argument_of<unsigned short> = builtin_argument::unsigned_short;
template <> inline constexpr builtin_argument builtin_argument_of<int> = builtin_argument::int_;
template <> inline constexpr builtin_argument builtin_argument_of<unsigned int> = builtin_argument::unsigned_int;
template <> inline constexpr builtin_argument builtin_argument_of<long> = builtin_argument::long_;
template <> inline constexpr builtin_argument builtin_argument_of<unsigned long> = builtin_argument::unsigned_long;
template <> inline constexpr builtin_argument builtin_argument_of<long long> = builtin_argument::long_long;
template <>
inline constexpr builtin_argument builtin_argument_of<unsigned long long> = builtin_argument::unsigned_long_long;
template <> inline constexpr builtin_argument builtin_argument_of<float> = builtin_argument::floating;
template <> inline constexpr builtin_argument builtin_argument_of<double> = builtin_argument::double_;
template <> inline constexpr builtin_argument builtin_argument_of<long double> = builtin_argument::long_double;
template <> inline constexpr builtin_argument builtin_argument_of<std::string> = builtin_argument::string;
template <> inline constexpr builtin_argument builtin_argument_of<std::wstring> = builtin_argument::wstring;

// Stage 1 of a by-value argument of a type with a direct path: while the registry holds the
// built-in converter alone, an exact int, float or str is accepted or refused by type, and every
// other object goes to rvalue_from_python_stage1. The build step of an accepted object constructs
// the value in the value block (storage_of<T>).
QUORL_PYTHON_DECL rvalue_from_python_stage1_data builtin_argument_stage1(PyObject* source, registration const&,
                                                                        builtin_argument);

// A char const* argument: the UTF-8 buffer of an exact str (text without one is not
// convertible), a null pointer for None, otherwise an lvalue char found through the registry.
class cstring_argument {
public:
    QUORL_PYTHON_DECL explicit cstring_argument(PyObject* source) noexcept;
    bool convertible() const noexcept { return m_convertible; }
    char const* operator()() const noexcept { return m_value; }

private:
    char const* m_value = nullptr;
    bool m_convertible = false;
};

} // namespace quorl::python::converter
