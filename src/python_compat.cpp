// The out-of-line parts of the public compatibility names: the calls a version keeps under
// private names, which only the runtime makes.
#include "python_compat.hpp"

#include <quorl/python/gil.hpp>

namespace quorl::python::compat {

#if PY_MAJOR_VERSION >= 3 && PY_VERSION_HEX < 0x03090000
PyObject *vectorcall_out_of_line(PyObject *callable, PyObject *const *args, std::size_t nargsf) {
    return _PyObject_Vectorcall(callable, args, nargsf, nullptr);
}
#endif

#if PY_MAJOR_VERSION == 2
char const *unicode_as_utf8(PyObject *o, Py_ssize_t *size) {
    PyObject *encoded = _PyUnicode_AsDefaultEncodedString(o, nullptr); // borrowed, kept by `o`
    if (!encoded)
        return nullptr;
    char *buffer;
    Py_ssize_t length;
    if (PyString_AsStringAndSize(encoded, &buffer, &length) < 0)
        return nullptr;
    if (size)
        *size = length;
    return buffer;
}

#endif

char const *type_name(PyTypeObject const *type) noexcept {
    return type->tp_name;
}

PyObject *type_own_dict(PyTypeObject *type) noexcept {
    return type->tp_dict;
}

bool gil_state_check() noexcept {
    return PyGILState_Check() != 0;
}

} // namespace quorl::python::compat

namespace quorl::python::detail {

bool thread_holds_gil() noexcept {
    return compat::thread_holds_gil();
}

} // namespace quorl::python::detail
