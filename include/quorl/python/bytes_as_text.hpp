// bytes and bytearray objects for narrow-string parameters, opt-in.
//
//   QUORL_PYTHON_MODULE(m) {
//       quorl::python::enable_bytes_as_text();
//       ...
//   }
//
// By default std::string and char const* parameters take str only (its UTF-8 form) and refuse
// bytes, as the built-in rule has it. After enable_bytes_as_text(), std::string also takes bytes
// and bytearray, char const* and std::string_view (quorl/python/stl.hpp) bytes, their bytes
// copied or pointed to as they are, without decoding. Pointers and views refuse bytearray: its
// buffer moves when the array is resized, which any Python code run during the call may do. The
// converters come after the built-in ones, so str converts as before. std::filesystem::path takes
// bytes either way, as os.fspath does.
//
// The setting is process-wide: it applies to every module in the process, from the call on, and
// stays until the process ends. Calling it again does nothing.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python {

QUORL_PYTHON_DECL void enable_bytes_as_text();

} // namespace quorl::python
