// A C++ value converted through its registry record on its way into Python.
#pragma once

#include <quorl/python/converter/registration.hpp>
#include <quorl/python/handle.hpp>

namespace quorl::python::converter::detail {

// Owns the new reference registration::to_python made for the value; never empty.
class QUORL_PYTHON_DECL arg_to_python_base {
public:
    // Throws error_already_set when the conversion fails.
    arg_to_python_base(void const volatile *source, registration const &converters);
    arg_to_python_base(arg_to_python_base const &);
    arg_to_python_base &operator=(arg_to_python_base const &);
    ~arg_to_python_base();

    PyObject *get() const noexcept { return m_ref.get(); }
    // Hands the reference to the caller; the object is empty afterwards.
    PyObject *release() noexcept { return m_ref.release(); }

private:
    handle<> m_ref;
};

} // namespace quorl::python::converter::detail
