// Arguments that a wrapped function changes or takes over (non-const char references and
// pointers, std::unique_ptr parameters), and existing objects lost while arguments convert.
#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/errors.hpp>

namespace quorl::python::converter::detail {

writable_chars::writable_chars(PyObject *source, bool pointer) noexcept : m_source(source) {
    if (pointer && source == Py_None) {
        m_none = m_convertible = true;
    } else if (PyByteArray_Check(source)) {
        m_convertible = PyByteArray_GET_SIZE(source) > 0;
        if (!m_convertible)
            stl::note_reason(source, compat::text_from_string(
                                         "an empty bytearray has no character to write to"));
    } else if (PyUnicode_Check(source) || PyBytes_Check(source) ||
               compat::string_source_check(source)) {
        // The built-in char converter finds the text of these: it must never be written.
        stl::note_reason(
            source, compat::text_format("%s is immutable: a char& or char* parameter could write "
                                        "into it (pass a bytearray, or take char const* or char)",
                                        Py_TYPE(source)->tp_name));
    } else {
        m_found =
            static_cast<char *>(get_lvalue_from_python(source, registered<char>::converters));
        m_convertible = m_found != nullptr;
    }
}

writable_chars::~writable_chars() {
    if (m_exported)
        PyBuffer_Release(&m_view);
}

char *writable_chars::get() {
    if (m_none)
        return nullptr;
    if (m_found)
        return m_found;
    if (!m_exported) {
        // Held until the call returns: a bytearray with an export refuses to be resized, so the
        // pointer stays valid whatever Python code runs meanwhile.
        if (PyObject_GetBuffer(m_source, &m_view, PyBUF_WRITABLE) < 0)
            throw_error_already_set();
        m_exported = true;
        if (m_view.len == 0) {
            PyErr_SetString(PyExc_TypeError,
                            "the bytearray was emptied while the arguments converted");
            throw_error_already_set();
        }
    }
    return static_cast<char *>(m_view.buf);
}

void throw_moved_out() {
    PyErr_SetString(PyExc_TypeError,
                    "the argument's C++ object was moved out to another std::unique_ptr while the "
                    "arguments converted");
    throw_error_already_set();
}

} // namespace quorl::python::converter::detail

namespace quorl::python::converter {

void throw_lost_object(unsigned position) {
    compat::raise_format(PyExc_TypeError,
                         "argument %u: its C++ object was taken over or destroyed while the other "
                         "arguments converted",
                         position);
    throw_error_already_set();
}

} // namespace quorl::python::converter
