// Scaffolding of the test modules whose one entry point, run(op, *args), runs the C++ body named
// `op` on the arguments under exception translation.
#pragma once

#include <quorl/python.hpp>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace operation_table {

namespace py = quorl::python;

using args_t = std::vector<py::object>;
using op_t = std::function<py::object(args_t const &)>;
using table_t = std::map<std::string, op_t>;

// A body's result as an object: objects as they are, other values converted.
template <class T> py::object result(T const &x) {
    if constexpr (py::is_object_v<T>)
        return x;
    else
        return py::object(x);
}
inline py::object none() {
    return py::object();
}

// run(op, *args) over `table`: TypeError when op is not a string, ValueError for an unknown op;
// a new reference, or null with the Python error set.
inline PyObject *run(table_t const &table, PyObject *args) {
    PyObject *out = nullptr;
    py::handle_exception([&] {
        Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n < 1 || !quorl::python::compat::text_check(PyTuple_GET_ITEM(args, 0))) {
            PyErr_SetString(PyExc_TypeError, "run(op, *args): op must be a string");
            py::throw_error_already_set();
        }
        char const *op = quorl::python::compat::text_as_utf8(PyTuple_GET_ITEM(args, 0), nullptr);
        if (!op)
            py::throw_error_already_set();
        auto found = table.find(op);
        if (found == table.end())
            throw std::invalid_argument(std::string("no operation ") + op);
        args_t a;
        for (Py_ssize_t i = 1; i < n; ++i)
            a.emplace_back(py::borrowed(PyTuple_GET_ITEM(args, i)));
        out = quorl::python::compat::new_ref(found->second(a).ptr());
    });
    return out;
}

} // namespace operation_table
