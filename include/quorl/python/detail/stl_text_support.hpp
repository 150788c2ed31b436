// The runtime side of the text conversions in quorl/python/stl.hpp: UTF-16 and UTF-32 code
// units, single characters, and whether bytes count as narrow text.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>

namespace quorl::python::converter::stl {

// Whether enable_bytes_as_text() has been called in this process.
QUORL_PYTHON_DECL bool bytes_are_text() noexcept;

// Whether `source` is text for a wide string: a str, or bytes (decoded as UTF-8).
QUORL_PYTHON_DECL bool is_text_source(PyObject *source) noexcept;

// A new bytes object holding the text of `source` (is_text_source) as code units of `unit_size`
// bytes (2: UTF-16, 4: UTF-32) in native byte order. Throws error_already_set (text that has no
// such form, lone surrogates for instance, raises UnicodeEncodeError).
QUORL_PYTHON_DECL PyObject *text_code_units(PyObject *source, std::size_t unit_size);

// The buffer and size of a bytes object.
QUORL_PYTHON_DECL char const *bytes_data(PyObject *bytes, std::size_t *size) noexcept;

// A new str from `count` code units of `unit_size` bytes in native order; null with
// UnicodeDecodeError set for units that are not valid UTF-16 or UTF-32.
QUORL_PYTHON_DECL PyObject *text_from_code_units(void const *units, std::size_t count,
                                                 std::size_t unit_size);

// The code point of a str of exactly one character; -1 for any other object. Sets no error.
QUORL_PYTHON_DECL long single_code_point(PyObject *source) noexcept;

// Explains, as the argument error's note for `source`, why it is not one character of `type`
// whose code points go up to `max`.
QUORL_PYTHON_DECL void note_not_a_character(PyObject *source, char const *type,
                                            unsigned long max) noexcept;

// A new str of the one character `code_point`; null with ValueError set beyond U+10FFFF.
QUORL_PYTHON_DECL PyObject *text_of_code_point(unsigned long code_point);

} // namespace quorl::python::converter::stl
