// Text conversions beyond the built-in ones: bytes for narrow strings (opt-in), and the UTF-16
// and UTF-32 code units that quorl/python/stl.hpp converts char16_t, char32_t and wchar_t text
// through.
#include "python_compat.hpp"

#include <quorl/python/bytes_as_text.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/detail/stl_support.hpp>
#include <quorl/python/detail/stl_text_support.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/type_id.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace quorl::python {

namespace converter {
namespace {

bool little_endian() noexcept {
    std::uint16_t const one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Naming the byte order keeps the encoder from writing a byte order mark ahead of the text. Any
// size other than 2 is treated as 4.
char const *codec_for(std::size_t unit_size) noexcept {
    if (unit_size == 2)
        return little_endian() ? "utf-16-le" : "utf-16-be";
    return little_endian() ? "utf-32-le" : "utf-32-be";
}

// std::string from bytes or bytearray: the bytes as they are.
struct string_from_bytes {
    // The non-null result means only that the source is acceptable; the string is made later, in
    // build().
    static void *check(PyObject *source) {
        return PyBytes_Check(source) || PyByteArray_Check(source) ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        // Constructs the string in place in the converter's storage. The explicit size keeps
        // embedded zero bytes.
        void *storage = storage_of<std::string>(data);
        if (PyBytes_Check(source))
            new (storage) std::string(PyBytes_AS_STRING(source),
                                      static_cast<std::size_t>(PyBytes_GET_SIZE(source)));
        else
            new (storage) std::string(PyByteArray_AS_STRING(source),
                                      static_cast<std::size_t>(PyByteArray_GET_SIZE(source)));
        // Set after construction, so an exception from the string's constructor leaves no result
        // pointing at unbuilt storage.
        data->result = storage;
    }
};

// char const* (and char) from bytes: the buffer of the immutable bytes object.
void *bytes_buffer_locator(PyObject *source) {
    // The pointer is valid only while the bytes object lives. A bytearray is refused here, though
    // accepted for std::string, since its buffer can move when it is resized.
    return PyBytes_Check(source) ? PyBytes_AS_STRING(source) : nullptr;
}

PyTypeObject const *bytes_pytype() {
    return &PyBytes_Type;
}

bool bytes_as_text_enabled = false;

} // namespace
} // namespace converter

void enable_bytes_as_text() {
    using namespace converter;
    // A repeated call would register the same converters twice.
    if (bytes_as_text_enabled)
        return;
    bytes_as_text_enabled = true;
    registry::push_back(&string_from_bytes::check, &string_from_bytes::build,
                        type_id<std::string>(), &bytes_pytype);
    registry::insert(&bytes_buffer_locator, type_id<char>(), &bytes_pytype);
}

namespace converter::stl {

bool bytes_are_text() noexcept {
    return bytes_as_text_enabled;
}

// Accepts bytes whether or not bytes_as_text_enabled is set; callers ask bytes_are_text() for
// that.
bool is_text_source(PyObject *source) noexcept {
    return PyUnicode_Check(source) || PyBytes_Check(source);
}

// Returns new bytes holding the code units in native order. Bytes input must be valid UTF-8, and
// "strict" also refuses lone surrogates. U+1F600 gives two units at size 2 and one at size 4, four
// bytes either way.
PyObject *text_code_units(PyObject *source, std::size_t unit_size) {
    handle<> text(PyUnicode_Check(source)
                      ? Py_NewRef(source)
                      : PyUnicode_FromEncodedObject(source, "utf-8", "strict"));
    handle<> units(PyUnicode_AsEncodedString(text.get(), codec_for(unit_size), "strict"));
    return units.release();
}

char const *bytes_data(PyObject *bytes, std::size_t *size) noexcept {
    *size = static_cast<std::size_t>(PyBytes_GET_SIZE(bytes));
    return PyBytes_AS_STRING(bytes);
}

PyObject *text_from_code_units(void const *units, std::size_t count, std::size_t unit_size) {
    // Naming the order instead of passing 0 stops the decoder from treating a leading byte order
    // mark as a marker: it stays in the text.
    int order = little_endian() ? -1 : 1;
    auto const *data = static_cast<char const *>(units);
    // `count` is in units while the decoder wants bytes: 3 units of 4 bytes are 12.
    Py_ssize_t const bytes = static_cast<Py_ssize_t>(count * unit_size);
    return unit_size == 2 ? PyUnicode_DecodeUTF16(data, bytes, "strict", &order)
                          : PyUnicode_DecodeUTF32(data, bytes, "strict", &order);
}

long single_code_point(PyObject *source) noexcept {
    return compat::single_code_point(source);
}

// Explains why a str did not convert to a character type: either its length is not 1, or its code
// point exceeds `max`. Other sources get no reason here.
void note_not_a_character(PyObject *source, char const *type, unsigned long max) noexcept {
    if (!PyUnicode_Check(source))
        return;
    Py_ssize_t const length = compat::unicode_length(source);
    if (length != 1) {
        note_reason(source, compat::text_format("a %s is one character, got %zd", type, length));
        return;
    }
    char text[96];
    // Reached only for a single character. With a `max` of 0x7F and type "char", the euro sign
    // reads "character U+20AC does not fit a char (at most U+007F)".
    std::snprintf(text, sizeof text, "character U+%04lX does not fit a %s (at most U+%04lX)",
                  static_cast<unsigned long>(single_code_point(source)), type, max);
    note_reason(source, compat::text_from_string(text));
}

PyObject *text_of_code_point(unsigned long code_point) {
    // Tested before the cast, which could otherwise turn a large unsigned value into some other
    // int.
    if (code_point > 0x10FFFF) {
        PyErr_Format(PyExc_ValueError, "character code %lu is not a Unicode code point",
                     code_point);
        return nullptr;
    }
    return PyUnicode_FromOrdinal(static_cast<int>(code_point));
}

} // namespace converter::stl

} // namespace quorl::python
