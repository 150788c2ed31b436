// Test module for text conversions beyond std::string: UTF-16 and UTF-32 strings, wide string
// views, char16_t, char32_t and wchar_t, and bytes for narrow strings once enabled.
// Not built for 2.7: its tests use Python 3's str, bytes and subprocess.run.
// needs: python3
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace py = quorl::python;

namespace {

// At namespace scope because view16 returns a view of it, read after the lambda has ended. The
// emoji takes a surrogate pair, so this holds 8 units where greeting32 holds 7.
std::u16string const greeting16 = u"h\u00e9llo \U0001F600";
std::u32string const greeting32 = U"h\u00e9llo \U0001F600";
// Its length follows the platform's wchar_t: 8 units where that is 16 bits, as on Windows, and 7
// where it is 32 bits.
std::wstring const greeting_wide = L"h\u00e9llo \U0001F600";

} // namespace

QUORL_PYTHON_MODULE(text_conversions) {
    using namespace py;
    def("enable_bytes", &enable_bytes_as_text);

    def("echo16", [](std::u16string const &s) { return s; });
    def("units16", [](std::u16string const &s) { return s.size(); });
    def("echo32", [](std::u32string s) { return s; });
    def("units32", [](std::u32string const &s) { return s.size(); });
    def("echo_wide", [](std::wstring const &s) { return s; });
    def("view16", [] { return std::u16string_view(greeting16); });
    def("view32", [] { return std::u32string_view(greeting32); });
    def("view_wide", [] { return std::wstring_view(greeting_wide); });
    def("lone_surrogate16", [] { return std::u16string(1, u'\xd800'); });
    // 0x110000 is one past the last code point, U+10FFFF, and \U would not compile with it.
    def("beyond_unicode32", [] { return std::u32string(1, U'\x110000'); });

    def("ord16", [](char16_t c) { return static_cast<unsigned long>(c); });
    def("ord32", [](char32_t c) { return static_cast<unsigned long>(c); });
    def("ord_wide", [](wchar_t c) { return static_cast<unsigned long>(c); });
    // The cast keeps the low 16 bits: 0x10041 becomes 0x41.
    def("chr16", [](unsigned long c) { return static_cast<char16_t>(c); });
    def("chr32", [](unsigned long c) { return static_cast<char32_t>(c); });
    def("chr_wide", [](unsigned long c) { return static_cast<wchar_t>(c); });

    // Returned as bytes to show the exact narrow text received; the explicit size keeps embedded
    // nulls.
    def("string_bytes", [](std::string const &s) { return object(bytes(s.data(), s.size())); });
    def("cstring_bytes", [](char const *s) {
        // Here the text ends at its first null.
        return s ? object(bytes(s, std::char_traits<char>::length(s))) : object();
    });
    def("view_bytes", [](std::string_view s) { return object(bytes(s.data(), s.size())); });
    def("path_text", [](std::filesystem::path const &p) { return p.native(); });
}
