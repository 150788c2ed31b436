// Test module for module initialisation, the current scope and registered translators.
#include <quorl/python.hpp>

#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {
// This does not derive from std::exception, so its text reaches Python through the translator
// registered in the module body.
struct custom_error {
    std::string text;
};
} // namespace

QUORL_PYTHON_MODULE(core) {
    py::scope here;
    here.attr("scope_is_module") = py::object(py::borrowed(here.ptr())).attr("__name__");
    here.attr("answer") = 42;

    py::register_exception_translator<custom_error>(
        [](custom_error const &e) { PyErr_SetString(PyExc_KeyError, e.text.c_str()); });
    // A raw entry point to exercise the translator from Python: PyCFunction through the runtime's
    // own boundary helper.
    static PyMethodDef methods[] = {
        {"raise_custom",
         [](PyObject *, PyObject *arg) -> PyObject * {
             bool raised = py::handle_exception([&] {
                 Py_ssize_t n;
                 char const *text = quorl::python::compat::text_as_utf8(arg, &n);
                 if (!text)
                     py::throw_error_already_set();
                 throw custom_error{std::string(text, static_cast<std::size_t>(n))};
             });
             return raised ? nullptr : quorl::python::compat::new_ref(Py_None);
         },
         METH_O, nullptr},
        {"raise_range",
         [](PyObject *, PyObject *) -> PyObject * {
             py::handle_exception([] { throw std::out_of_range("index 7 out of range"); });
             return nullptr;
         },
         METH_NOARGS, nullptr},
        {"current_scope_is_null",
         [](PyObject *, PyObject *) -> PyObject * {
             return PyBool_FromLong(py::detail::current_scope == nullptr);
         },
         METH_NOARGS, nullptr},
        {nullptr, nullptr, 0, nullptr}};
    for (PyMethodDef *m = methods; m->ml_name; ++m) // the C API's own functions, as in any module
        here.attr(m->ml_name) = py::object(py::handle<>(PyCFunction_NewEx(m, nullptr, nullptr)));
}
