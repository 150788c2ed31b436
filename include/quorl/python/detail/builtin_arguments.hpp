// Arguments of built-in C++ types from objects of the exact built-in Python types, converted
// without walking the registry: the hot path of most calls.
//
// The result is the built-in converter's, value and errors alike. The shortcut is taken only while
// the registry holds the built-in converter alone for the type (a converter an extension inserts
// or appends makes the chain longer, and the registry decides again) and only for exact int,
// float and str objects, which are never wrapped instances and whose slots cannot be overridden.
#pragma once

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/converter/registered.hpp>

#include <limits>
#include <new>
#include <string>
#include <type_traits>

namespace quorl::python::detail {

// Objects of these exact types are never wrapped instances, and every built-in rule decides on
// them by type alone. Each rule says which of them it matches (converted here) and which it
// rejects; any other object goes to the registry.
inline bool is_known_builtin(PyObject* o) noexcept {
    PyTypeObject* t = Py_TYPE(o);
    return t == &PyLong_Type || t == &PyFloat_Type || t == &PyUnicode_Type || t == &PyBytes_Type ||
           t == &PyBool_Type || o == Py_None || t == &PyList_Type || t == &PyTuple_Type || t == &PyDict_Type;
}

// The throws, out of line: one copy per module rather than one per conversion.
[[noreturn]] QUORL_PYTHON_NOINLINE inline void throw_negative_overflow() { throw converter::negative_overflow(); }
[[noreturn]] QUORL_PYTHON_NOINLINE inline void throw_positive_overflow() { throw converter::positive_overflow(); }

// Integers: Python's own conversion to the widest type of the same signedness, then the range
// check of the built-in converter.
template <class Target, class Source> inline Target narrow_integer(Source v) {
    using target = std::numeric_limits<Target>;
    using source = std::numeric_limits<Source>;
    if constexpr (source::is_signed && source::min() < target::min()) {
        if (v < static_cast<Source>(target::min())) throw_negative_overflow();
    }
    if constexpr (source::max() > target::max()) {
        if (v > static_cast<Source>(target::max())) throw_positive_overflow();
    }
    return static_cast<Target>(v);
}

template <class T>
inline constexpr bool is_builtin_integer_v = std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                             !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
                                             !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <class T> struct builtin_integer {
    static constexpr bool enabled = true;
    static bool matches(PyObject* o) noexcept { return Py_IS_TYPE(o, &PyLong_Type) || Py_IS_TYPE(o, &PyBool_Type); }
    static bool rejects(PyObject*) noexcept { return true; }
    QUORL_PYTHON_NOINLINE static T extract(PyObject* o) {
        if constexpr (std::is_signed_v<T>) {
            // By type, not by size: long long reads with PyLong_AsLongLong (its own error text)
            // even where it is as wide as long, as the built-in converter does.
            if constexpr (!std::is_same_v<T, long long>) {
                long v = PyLong_AsLong(o);
                if (v == -1 && PyErr_Occurred()) throw_error_already_set();
                return narrow_integer<T>(v);
            } else {
                long long v = PyLong_AsLongLong(o);
                if (v == -1 && PyErr_Occurred()) throw_error_already_set();
                return static_cast<T>(v);
            }
        } else if constexpr (!std::is_same_v<T, unsigned long long>) {
            unsigned long v = PyLong_AsUnsignedLong(o);
            if (v == static_cast<unsigned long>(-1) && PyErr_Occurred()) throw_error_already_set();
            return narrow_integer<T>(v);
        } else {
            unsigned long long v = PyLong_AsUnsignedLongLong(o);
            if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_error_already_set();
            return static_cast<T>(v);
        }
    }
};

// Floating point from an exact float (read directly) or an exact int (its float value, which is
// what int's nb_float produces, OverflowError included).
template <class T> struct builtin_floating {
    static constexpr bool enabled = true;
    static bool matches(PyObject* o) noexcept { return Py_IS_TYPE(o, &PyFloat_Type) || Py_IS_TYPE(o, &PyLong_Type); }
    // bool is an int to the registry's converter: left to it.
    static bool rejects(PyObject* o) noexcept { return !Py_IS_TYPE(o, &PyBool_Type); }
    QUORL_PYTHON_NOINLINE static T extract(PyObject* o) {
        if (Py_IS_TYPE(o, &PyFloat_Type)) return static_cast<T>(PyFloat_AS_DOUBLE(o));
        double v = PyLong_AsDouble(o);
        if (v == -1.0 && PyErr_Occurred()) throw_error_already_set();
        return static_cast<T>(v);
    }
};

// std::string from an exact str: its UTF-8 form (the same bytes and the same UnicodeEncodeError
// as the built-in converter's encoding), without an intermediate bytes object.
struct builtin_string {
    static constexpr bool enabled = true;
    static bool matches(PyObject* o) noexcept { return Py_IS_TYPE(o, &PyUnicode_Type); }
    static bool rejects(PyObject*) noexcept { return true; }
    QUORL_PYTHON_NOINLINE static std::string extract(PyObject* o) {
        Py_ssize_t n;
        char const* p = PyUnicode_AsUTF8AndSize(o, &n);
        if (!p) throw_error_already_set();
        return std::string(p, static_cast<std::size_t>(n));
    }
};

// std::wstring from an exact str (bytes objects are decoded by the registry's converter).
struct builtin_wstring {
    static constexpr bool enabled = true;
    static bool matches(PyObject* o) noexcept { return Py_IS_TYPE(o, &PyUnicode_Type); }
    static bool rejects(PyObject* o) noexcept { return !Py_IS_TYPE(o, &PyBytes_Type); }
    QUORL_PYTHON_NOINLINE static std::wstring extract(PyObject* o) {
        Py_ssize_t n = PyUnicode_GetLength(o);
        if (n < 0) throw_error_already_set();
        std::wstring result(static_cast<std::size_t>(n), L' ');
        if (n != 0 && PyUnicode_AsWideChar(o, result.data(), n) == -1) throw_error_already_set();
        return result;
    }
};

template <class T, class = void> struct builtin_rule {
    static constexpr bool enabled = false;
};
template <class T> struct builtin_rule<T, std::enable_if_t<is_builtin_integer_v<T>>> : builtin_integer<T> {};
template <class T> struct builtin_rule<T, std::enable_if_t<std::is_floating_point_v<T>>> : builtin_floating<T> {};
template <> struct builtin_rule<std::string> : builtin_string {};
template <> struct builtin_rule<std::wstring> : builtin_wstring {};


// By value or by const reference only: modifiable references need an existing C++ object.
template <class T>
inline constexpr bool takes_builtin_shortcut_v =
    builtin_rule<std::remove_cv_t<std::remove_reference_t<T>>>::enabled &&
    (!std::is_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>);

// The conversion of one argument of type T: the shortcut when it applies, the registry otherwise.
template <class T> class builtin_arg_from_python {
    using bare = std::remove_cv_t<std::remove_reference_t<T>>;
    using rule = builtin_rule<bare>;
    using general = converter::arg_from_python<T>;

public:
    explicit builtin_arg_from_python(PyObject* source) : m_source(source) {
        converter::registration const& r = converter::registered<bare>::converters;
        bool const builtin_only = r.m_rvalue_links && !r.m_rvalue_links->next;
        if (builtin_only && rule::matches(source)) {
            m_state = state::accept;
        } else if (builtin_only && is_known_builtin(source) && rule::rejects(source)) {
            m_state = state::reject;
        } else {
            m_state = state::general;
            new (m_general) general(source);
        }
    }
    ~builtin_arg_from_python() {
        if (m_state == state::general) general_converter()->~general();
    }
    builtin_arg_from_python(builtin_arg_from_python const&) = delete;
    builtin_arg_from_python& operator=(builtin_arg_from_python const&) = delete;

    bool convertible() const {
        return m_state == state::accept ||
               (m_state == state::general && const_cast<builtin_arg_from_python*>(this)->general_converter()->convertible());
    }
    bare const& operator()() {
        if (m_state == state::accept) {
            m_value = rule::extract(m_source);
            return m_value;
        }
        return (*general_converter())();
    }

private:
    enum class state : unsigned char { accept, reject, general };
    general* general_converter() noexcept { return std::launder(reinterpret_cast<general*>(m_general)); }

    PyObject* m_source;
    state m_state;
    bare m_value{};
    alignas(general) unsigned char m_general[sizeof(general)];
};

// char const* from an exact str (its UTF-8 buffer; text without one is not convertible) or None
// (a null pointer), while the registry holds only the built-in locator for char.
class builtin_cstring_arg_from_python {
    using general = converter::arg_from_python<char const*>;

public:
    explicit builtin_cstring_arg_from_python(PyObject* source) {
        converter::registration const& r = converter::registered<char>::converters;
        bool const builtin_only = r.m_lvalue_links && !r.m_lvalue_links->next;
        if (builtin_only && Py_IS_TYPE(source, &PyUnicode_Type)) {
            m_value = PyUnicode_AsUTF8(source);
            if (!m_value) PyErr_Clear();
            m_state = m_value ? state::accept : state::reject;
        } else if (source == Py_None) {
            m_value = nullptr;
            m_state = state::accept;
        } else if (builtin_only && is_known_builtin(source)) {
            m_state = state::reject;
        } else {
            m_state = state::general;
            new (m_general) general(source);
        }
    }
    ~builtin_cstring_arg_from_python() {
        if (m_state == state::general) general_converter()->~general();
    }
    builtin_cstring_arg_from_python(builtin_cstring_arg_from_python const&) = delete;
    builtin_cstring_arg_from_python& operator=(builtin_cstring_arg_from_python const&) = delete;

    bool convertible() const {
        return m_state == state::accept ||
               (m_state == state::general &&
                const_cast<builtin_cstring_arg_from_python*>(this)->general_converter()->convertible());
    }
    char const* operator()() { return m_state == state::accept ? m_value : (*general_converter())(); }

private:
    enum class state : unsigned char { accept, reject, general };
    general* general_converter() noexcept { return std::launder(reinterpret_cast<general*>(m_general)); }

    state m_state;
    char const* m_value = nullptr;
    alignas(general) unsigned char m_general[sizeof(general)];
};

template <class T>
inline constexpr bool is_cstring_parameter_v = std::is_same_v<std::remove_cv_t<std::remove_reference_t<T>>, char const*> &&
                                               (!std::is_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>);

// The argument converter a caller uses for a parameter of type T.
template <class T>
using argument_converter_t = std::conditional_t<
    takes_builtin_shortcut_v<T>, builtin_arg_from_python<T>,
    std::conditional_t<is_cstring_parameter_v<T>, builtin_cstring_arg_from_python, converter::arg_from_python<T>>>;

} // namespace quorl::python::detail
