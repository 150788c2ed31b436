// Test module for the call-support runtime reached through plain C entry points: life support
// and the input iterator over Python iterables.
#include <quorl/python.hpp>
#include <quorl/python/object/life_support.hpp>
#include <quorl/python/object/stl_iterator_core.hpp>

namespace py = quorl::python;

namespace {

// link(nurse, patient): keeps patient alive as long as nurse; returns whether a link was made
// (False when there was nothing to do).
PyObject* link(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (n != 2) {
        PyErr_SetString(PyExc_TypeError, "link(nurse, patient)");
        return nullptr;
    }
    PyObject* result = py::objects::make_nurse_and_patient(args[0], args[1]);
    if (!result) return nullptr;
    return PyBool_FromLong(result != args[0]);
}

// walk(iterable): the items as C++ sees them, in a list.
PyObject* walk(PyObject*, PyObject* iterable) {
    PyObject* result = nullptr;
    py::handle_exception([&] {
        py::handle<> items(PyList_New(0));
        py::objects::stl_input_iterator_impl it(py::object(py::borrowed(iterable))), end;
        for (; !it.equal(end); it.increment())
            if (PyList_Append(items.get(), it.current().get()) < 0) py::throw_error_already_set();
        result = items.release();
    });
    return result;
}

PyMethodDef methods[] = {
    {"link", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&link)), METH_FASTCALL,
     nullptr},
    {"walk", &walk, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr}};

} // namespace

QUORL_PYTHON_MODULE(callsupport_runtime) {
    py::scope here;
    PyModule_AddFunctions(here.ptr(), methods);
}
