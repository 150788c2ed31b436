// The text conversions of quorl/python/stl.hpp (included from there): UTF-16 and UTF-32 strings,
// wide, UTF-16 and UTF-32 string views (to Python), and the characters char16_t, char32_t and
// wchar_t.
#pragma once

#include <quorl/python/detail/stl_text_support.hpp>

#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace quorl::python::converter::stl {

// Converts 16- and 32-bit text and single characters between C++ and Python str. Two sets of
// static functions do the work, and the automatic_conversions specialisations hand them to
// register_conversions for each C++ type. On the way in, check only accepts or refuses the object
// and build makes the value, so build counts on check having accepted the same object. Strings
// travel as native-order code units, characters as one code point. No state is kept between the
// calls.
template <class T> struct is_wide_string_view : std::false_type {};
template <> struct is_wide_string_view<std::wstring_view> : std::true_type {};
template <> struct is_wide_string_view<std::u16string_view> : std::true_type {};
template <> struct is_wide_string_view<std::u32string_view> : std::true_type {};

// std::u16string, std::u32string (both ways) and the wide views (to Python: a view parameter
// would view code units no Python object keeps).
template <class S> struct code_unit_text_conversions {
    using unit = typename S::value_type;
    // The runtime functions take the unit size as a number, 2 or 4, so wchar_t strings follow the
    // platform's width.
    static_assert(sizeof(unit) == 2 || sizeof(unit) == 4, "code units of 16 or 32 bits");
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = !is_wide_string_view<S>::value;

    static PyTypeObject const *pytype() { return &PyUnicode_Type; }
    static PyObject *name() { return compat::text_from_string("str"); }
    static PyObject *to_python(void const *p) {
        S const &s = *static_cast<S const *>(p);
        // The size counts code units, not characters: in UTF-16, three units may give a str of two
        // characters. Invalid units give null with UnicodeDecodeError set.
        return text_from_code_units(s.data(), s.size(), sizeof(unit));
    }
    // Looks at the kind of object only. A str with a lone surrogate passes here and raises
    // UnicodeEncodeError in build.
    static void *check(PyObject *source) { return is_text_source(source) ? source : nullptr; }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        // Owns the bytes object that the pointer below reads from, so it must live until the copy
        // is done.
        owned units(text_code_units(source, sizeof(unit)));
        std::size_t size;
        char const *bytes = bytes_data(units.get(), &size);
        // The size is in bytes: "a" followed by U+1F600 takes 6 bytes in UTF-16, so 6 / 2 = 3
        // units.
        S s(size / sizeof(unit), unit());
        if (size != 0)
            std::memcpy(&s[0], bytes, size);
        construct_in(data, std::move(s));
    }
};

// A character: a str of one character whose code point fits.
template <class C> struct character_conversions {
    // U+1F600 is above 0xFFFF, so a two-byte type refuses it and a four-byte type takes it.
    static constexpr unsigned long max = sizeof(C) == 2 ? 0xFFFFul : 0x10FFFFul;
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;

    static char const *cpp_name() {
        if constexpr (std::is_same_v<C, char16_t>)
            return "char16_t";
        else if constexpr (std::is_same_v<C, char32_t>)
            return "char32_t";
        else
            return "wchar_t";
    }
    static PyTypeObject const *pytype() { return &PyUnicode_Type; }
    static PyObject *name() { return compat::text_from_string("str"); }
    static PyObject *to_python(void const *p) {
        // Through the unsigned type of the same width: a negative wchar_t is out of range too.
        using code = std::conditional_t<sizeof(C) == 2, std::uint16_t, std::uint32_t>;
        // A 32-bit wchar_t of -1 becomes 0xFFFFFFFF, beyond U+10FFFF, and gives null with
        // ValueError set.
        return text_of_code_point(static_cast<code>(*static_cast<C const *>(p)));
    }
    static void *check(PyObject *source) {
        long const code_point = single_code_point(source);
        // An empty str, a longer one and an object that is no str all give -1, and so does a
        // letter followed by a separate combining accent.
        if (code_point >= 0 && static_cast<unsigned long>(code_point) <= max)
            return source;
        note_not_a_character(source, cpp_name(), max);
        return nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        // Reads the code point afresh. The cast loses nothing because check has already held it
        // between 0 and max.
        construct_in(data, static_cast<C>(single_code_point(source)));
    }
};

} // namespace quorl::python::converter::stl

namespace quorl::python::converter {

template <class T, class A> struct automatic_conversions<std::basic_string<char16_t, T, A>> {
    static void ensure_registered() {
        stl::register_conversions<
            std::basic_string<char16_t, T, A>,
            stl::code_unit_text_conversions<std::basic_string<char16_t, T, A>>>();
    }
};
template <class T, class A> struct automatic_conversions<std::basic_string<char32_t, T, A>> {
    static void ensure_registered() {
        stl::register_conversions<
            std::basic_string<char32_t, T, A>,
            stl::code_unit_text_conversions<std::basic_string<char32_t, T, A>>>();
    }
};
// The condition leaves std::string_view out of this specialisation.
template <class C>
struct automatic_conversions<
    std::basic_string_view<C>,
    std::enable_if_t<stl::is_wide_string_view<std::basic_string_view<C>>::value>> {
    static void ensure_registered() {
        stl::register_conversions<std::basic_string_view<C>,
                                  stl::code_unit_text_conversions<std::basic_string_view<C>>>();
    }
};
template <> struct automatic_conversions<char16_t> {
    static void ensure_registered() {
        stl::register_conversions<char16_t, stl::character_conversions<char16_t>>();
    }
};
template <> struct automatic_conversions<char32_t> {
    static void ensure_registered() {
        stl::register_conversions<char32_t, stl::character_conversions<char32_t>>();
    }
};
// wchar_t is a distinct type even where its width equals that of char16_t or char32_t, so it needs
// its own registration.
template <> struct automatic_conversions<wchar_t> {
    static void ensure_registered() {
        stl::register_conversions<wchar_t, stl::character_conversions<wchar_t>>();
    }
};

} // namespace quorl::python::converter
