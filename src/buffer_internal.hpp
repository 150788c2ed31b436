// What the rest of the runtime needs of the buffer support.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <string>

namespace quorl::python::detail {

// "[format 'f', shape (3,), read-only]" for an object with a buffer, "" for any other (no error
// is left pending either way): how argument errors show what an array parameter was given.
std::string describe_buffer(PyObject *object);

// Whether any converting array parameter (ndarray<..., convert>) exists in the process.
bool array_conversions_declared() noexcept;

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
