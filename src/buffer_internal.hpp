// What the rest of the runtime needs of the buffer support.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/detail/config.hpp>

#include <string>

namespace quorl::python::detail {

// "[format 'f', shape (3,), read-only]" for an object with a buffer, "" for any other (no error
// is left pending either way): how argument errors show what an array parameter was given.
std::string describe_buffer(PyObject *object);

// Whether `format` names one native element of `itemsize` bytes; its kind ('i' signed, 'u'
// unsigned, 'f' floating, 'z' complex, 'b' bool, 'c' char) in `kind`.
bool element_of(char const *format, Py_ssize_t itemsize, char &kind);

// A new memory owner over the DLPack tensor of `source` (an object with __dlpack__), or null:
// with an error pending when the tensor cannot be viewed at all (not in CPU memory, a failing
// __dlpack__), without one when `source` has no __dlpack__ or an element type without a buffer
// format.
PyObject *memory_from_dlpack(PyObject *source) noexcept;

// A DLPack capsule ("dltensor") viewing the memory `layout` describes, keeping `owner` alive
// until its consumer is done; BufferError for read-only memory (DLPack has no read-only mark) and
// for layouts DLPack cannot describe. A new reference, or null with the error set.
PyObject *dlpack_capsule(PyObject *owner, Py_buffer const &layout) noexcept;

// Whether any converting array parameter (ndarray<..., convert>) exists in the process.
bool array_conversions_declared() noexcept;

// Whether a parameter whose signature names it `type_name` is a converting array parameter (or
// a module declared one without naming its type).
bool is_converting_array_parameter(char const *type_name) noexcept;

// Overload dispatch's second pass: while one lives on this thread, converting array parameters
// take copies of arguments that do not fit as they are.
class array_conversion_pass {
public:
    array_conversion_pass() noexcept;
    ~array_conversion_pass();
    array_conversion_pass(array_conversion_pass const &) = delete;
    array_conversion_pass &operator=(array_conversion_pass const &) = delete;
    static bool active() noexcept;

private:
    bool m_was_active;
};

} // namespace quorl::python::detail
