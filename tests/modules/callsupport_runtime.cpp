// Test module for the call-support runtime reached through plain C entry points: life support
// and the input iterator over Python iterables.
// Not built for 2.7: its raw entry points use METH_FASTCALL, which 2.7 does not have.
// needs: python3
#include <quorl/python.hpp>
#include <quorl/python/object/life_support.hpp>
#include <quorl/python/object/stl_iterator_core.hpp>
#include <quorl/python/stl_iterator.hpp>

#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

// link(nurse, patient): keeps patient alive as long as nurse; returns whether a link was made
// (False when there was nothing to do).
PyObject *link(PyObject *, PyObject *const *args, Py_ssize_t n) {
    if (n != 2) {
        PyErr_SetString(PyExc_TypeError, "link(nurse, patient)");
        return nullptr;
    }
    PyObject *result = py::objects::make_nurse_and_patient(args[0], args[1]);
    if (!result)
        return nullptr;
    return PyBool_FromLong(result != args[0]);
}

// walk(iterable): the items as C++ sees them, in a list.
PyObject *walk(PyObject *, PyObject *iterable) {
    PyObject *result = nullptr;
    py::handle_exception([&] {
        py::handle<> items(PyList_New(0));
        py::objects::stl_input_iterator_impl it(py::object(py::borrowed(iterable))), end;
        for (; !it.equal(end); it.increment())
            if (PyList_Append(items.get(), it.current().get()) < 0)
                py::throw_error_already_set();
        result = items.release();
    });
    return result;
}

// Entry points over stl_input_iterator<T>, run under the runtime's exception translation.
template <class F> PyObject *translated(F &&body) {
    PyObject *result = nullptr;
    py::handle_exception([&] { result = body(); });
    return result;
}

// sum_ints(iterable): the items converted to long and added up with a range-for.
PyObject *sum_ints(PyObject *, PyObject *iterable) {
    return translated([&] {
        long total = 0;
        for (long x : py::stl_input_iterator<long>(py::object(py::borrowed(iterable))))
            total += x;
        return PyLong_FromLong(total);
    });
}

// join_texts(iterable): the items as std::string, collected by the iterator-pair constructor of
// std::vector, joined with "+".
PyObject *join_texts(PyObject *, PyObject *iterable) {
    return translated([&] {
        std::vector<std::string> texts(
            py::stl_input_iterator<std::string>(py::object(py::borrowed(iterable))),
            py::stl_input_iterator<std::string>());
        std::string joined;
        for (std::string const &t : texts)
            joined += (joined.empty() ? "" : "+") + t;
        return PyUnicode_FromStringAndSize(joined.data(), static_cast<Py_ssize_t>(joined.size()));
    });
}

// objects(iterable): the items as api::object, stepping with postfix increments.
PyObject *objects(PyObject *, PyObject *iterable) {
    return translated([&] {
        py::handle<> out(PyList_New(0));
        py::stl_input_iterator<py::object> it(py::object(py::borrowed(iterable))), end;
        while (it != end) {
            py::object item = *it++;
            if (PyList_Append(out.get(), item.ptr()) < 0)
                py::throw_error_already_set();
        }
        return out.release();
    });
}

PyMethodDef methods[] = {{"sum_ints", &sum_ints, METH_O, nullptr},
                         {"join_texts", &join_texts, METH_O, nullptr},
                         {"objects", &objects, METH_O, nullptr},
                         {"link",
                          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&link)),
                          METH_FASTCALL, nullptr},
                         {"walk", &walk, METH_O, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

} // namespace

QUORL_PYTHON_MODULE(callsupport_runtime) {
    py::scope here;
    for (PyMethodDef *m = methods; m->ml_name; ++m) // the C API's own functions, as in any module
        here.attr(m->ml_name) = py::object(py::handle<>(PyCFunction_NewEx(m, nullptr, nullptr)));
}
