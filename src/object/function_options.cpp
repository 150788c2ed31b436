// The per-argument options of a bound function: arg("x").noconvert() and arg("x").none(false),
// checked where the arguments of a function with options are laid out.
#include "python_compat.hpp"

#include "capi.hpp"
#include "object/function_internal.hpp"

namespace quorl::python::objects {

// arg("x").noconvert() and arg("x").none(false), for arguments laid out in slots.
bool function::options_allow(PyObject *const *slots, unsigned regular, api::object *why) const {
    char const *const options = PyBytes_AS_STRING(m_argument_options.ptr());
    PyObject *const table = m_names.ptr();
    signature_entry const *const entries = m_caller.signature();
    for (unsigned j = 0; j < regular; ++j) {
        PyObject *const value = slots[j];
        if (!value)
            continue;
        auto const name = [&] { return PyTuple_GET_ITEM(PyTuple_GET_ITEM(table, j), 0); };
        if ((options[j] & python::detail::refuses_none) && value == Py_None) {
            if (why)
                *why =
                    format("argument '%s' may not be None", detail::take(PyTuple_Pack(1, name())));
            return false;
        }
        if (!(options[j] & python::detail::converts_exactly) || value == Py_None)
            continue;
        PyTypeObject const *expected =
            entries[j + 1].pytype_query ? entries[j + 1].pytype_query() : nullptr;
        if (expected && !PyObject_TypeCheck(value, const_cast<PyTypeObject *>(expected))) {
            if (why)
                *why = format("argument '%s' takes %s only (noconvert), not %s",
                              detail::take(PyTuple_Pack(3, name(), text(expected->tp_name).ptr(),
                                                        text(Py_TYPE(value)->tp_name).ptr())));
            return false;
        }
    }
    return true;
}

} // namespace quorl::python::objects
