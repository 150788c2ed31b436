// Test module that keeps its own definitions of C API names beside the library's headers: the
// fallbacks extension code writes for names older Pythons lack, and Python.h's own
// PyMODINIT_FUNC and PY_SSIZE_T_CLEAN choice, which including the headers must leave alone.
// Not built for 2.7: the C API names it keeps fallbacks for are Python 3's.
// needs: python3
#include <Python.h>

#define PYTHON_NAMES_TEXT(...) PYTHON_NAMES_TEXT_OF(__VA_ARGS__)
#define PYTHON_NAMES_TEXT_OF(...) #__VA_ARGS__
static constexpr char module_init_before[] = PYTHON_NAMES_TEXT(PyMODINIT_FUNC);

#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

static constexpr char module_init_after[] = PYTHON_NAMES_TEXT(PyMODINIT_FUNC);
constexpr bool same_text(char const *a, char const *b) {
    return *a == *b && (*a == '\0' || same_text(a + 1, b + 1));
}
static_assert(same_text(module_init_before, module_init_after),
              "including the library's headers must leave PyMODINIT_FUNC as Python.h defines it");
#ifdef PY_SSIZE_T_CLEAN
#error "including the library's headers must leave PY_SSIZE_T_CLEAN to the module"
#endif

// The module's own fallbacks, as extension code writes them for the versions that lack the names.
#if PY_VERSION_HEX < 0x03090000
static inline PyObject *PyObject_CallNoArgs(PyObject *callable) {
    return PyObject_CallObject(callable, nullptr);
}
#endif
#if PY_VERSION_HEX < 0x030A0000
static inline PyObject *Py_NewRef(PyObject *o) {
    Py_INCREF(o);
    return o;
}
#endif
#if PY_VERSION_HEX < 0x030D0000
static inline int PyDict_GetItemRef(PyObject *dict, PyObject *key, PyObject **result) {
    PyObject *item = PyDict_GetItemWithError(dict, key);
    *result = item ? Py_NewRef(item) : nullptr;
    return item ? 1 : PyErr_Occurred() ? -1 : 0;
}
#endif

namespace py = quorl::python;

namespace {

// The callable's result, through the module's PyObject_CallNoArgs.
py::object call_no_args(py::object const &callable) {
    return py::object(py::handle<>(PyObject_CallNoArgs(callable.ptr())));
}

// d[key], or None when absent, through the module's PyDict_GetItemRef.
py::object lookup(py::dict const &d, py::object const &key) {
    PyObject *found = nullptr;
    if (PyDict_GetItemRef(d.ptr(), key.ptr(), &found) < 0)
        py::throw_error_already_set();
    return found ? py::object(py::handle<>(found)) : py::object();
}

} // namespace

QUORL_PYTHON_MODULE(python_names) {
    py::def("call_no_args", call_no_args);
    py::def("lookup", lookup);
}
