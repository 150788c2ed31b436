// Test module for numeric::array: the selection, the object-manager functions, construction, and
// each forwarded method, reached through run(op, *args) under exception translation.
#include "operation_table.hpp"

#include <stdexcept>
#include <string>

namespace py = quorl::python;
namespace numeric = quorl::python::numeric;

namespace {

using operation_table::args_t;
using operation_table::none;
using operation_table::result;

// Wraps the very object the caller passed. The pointer is marked as borrowed because x still owns
// its reference, so the wrapper has to take one of its own. Operations that return none, such as
// sort or put, run on this temporary wrapper, and a test sees their effect only by looking at its
// own array afterwards.
numeric::array as_array(py::object const &x) {
    return numeric::array(py::borrowed(x.ptr()));
}
// None becomes a null pointer, which lets a test pass a null name from Python. The None case is
// settled first, so a null from the conversion below can only mean failure.
char const *text_or_null(py::object const &x) {
    if (x.is_none())
        return nullptr;
    char const *s = quorl::python::compat::text_as_utf8(x.ptr(), nullptr);
    if (!s)
        py::throw_error_already_set();
    return s;
}
// PyLong_AsLong returns -1 both for the integer -1 and for a failure, so the error indicator
// decides. An axis of -1 comes back as -1, while a string leaves a TypeError set and is thrown.
long c_long(py::object const &x) {
    long n = PyLong_AsLong(x.ptr());
    if (n == -1 && PyErr_Occurred())
        py::throw_error_already_set();
    return n;
}
bool c_bool(py::object const &x) {
    return static_cast<bool>(x);
}

// The argument count picks the constructor: run("make", data, type) arrives with size 2 and calls
// the two-argument form. Plain indexing is enough here because each case has already fixed the
// size. No arguments, or more than seven, end in the exception.
py::object make(args_t const &a) {
    switch (a.size()) {
    case 1:
        return numeric::array(a[0]);
    case 2:
        return numeric::array(a[0], a[1]);
    case 3:
        return numeric::array(a[0], a[1], a[2]);
    case 4:
        return numeric::array(a[0], a[1], a[2], a[3]);
    case 5:
        return numeric::array(a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return numeric::array(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
        return numeric::array(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    default:
        throw std::invalid_argument("make takes 1 to 7 arguments");
    }
}

// Built on the first call and then shared, so the returned reference stays valid for later calls.
// In the entries that work on an array, argument 0 is that array and the method's own arguments
// start at 1.
operation_table::table_t const &operations() {
    static operation_table::table_t const table = {
        // selection and object-manager functions
        {"select",
         [](args_t const &a) {
             // The selection is made through a static member, not on one array, so it outlasts
             // this call. Tests that depend on a particular module should select it themselves.
             numeric::array::set_module_and_type(text_or_null(a.at(0)), text_or_null(a.at(1)));
             return none();
         }},
        {"select_default",
         [](args_t const &) {
             numeric::array::set_module_and_type();
             return none();
         }},
        {"module_name", [](args_t const &) { return result(numeric::array::get_module_name()); }},
        {"check",
         [](args_t const &a) {
             return result(numeric::aux::array_object_manager_traits::check(a.at(0).ptr()));
         }},
        {"adopt",
         [](args_t const &a) {
             // The pointer from adopt is treated as borrowed: the returned object adds its own
             // reference. Taking it over as a new reference would later release one that this
             // entry never acquired.
             PyObject *p = reinterpret_cast<PyObject *>(
                 numeric::aux::array_object_manager_traits::adopt(a.at(0).ptr()));
             return py::object(py::borrowed(p));
         }},
        {"pytype",
         [](args_t const &) {
             // A null type is reported as None. The const_cast is needed because reference
             // counting writes to the type object.
             PyTypeObject const *t = numeric::aux::array_object_manager_traits::get_pytype();
             return t ? py::object(py::borrowed(
                            reinterpret_cast<PyObject *>(const_cast<PyTypeObject *>(t))))
                      : none();
         }},
        // as a parameter (stage 1, then adopt) and as a result
        {"param",
         [](args_t const &a) {
             // convertible() has to be asked before c() is called, since only an accepted argument
             // can be converted.
             py::converter::arg_from_python<numeric::array const &> c(a.at(0).ptr());
             if (!c.convertible())
                 return result(
                     py::converter::object_manager_traits<numeric::array>::borrow(a.at(0).ptr()));
             numeric::array value = c();
             // The converter hands back a reference that this entry owns. The cast to
             // new_reference_t makes the object take it over; wrapping it as borrowed would add a
             // second reference and leak the first.
             PyObject *back = py::converter::to_python_value<numeric::array>()(value);
             return py::object(reinterpret_cast<py::detail::new_reference_t *>(back));
         }},
        {"param_pytype",
         [](args_t const &) {
             PyTypeObject const *t =
                 py::converter::expected_pytype_for_arg<numeric::array>::get_pytype();
             return t ? py::object(py::borrowed(
                            reinterpret_cast<PyObject *>(const_cast<PyTypeObject *>(t))))
                      : none();
         }},
        {"make", make},
        {"make_from_cpp",
         [](args_t const &) { return result(numeric::array(py::make_tuple(1, 2, 3), "f")); }},
        // methods
        {"argmax", [](args_t const &a) { return as_array(a.at(0)).argmax(c_long(a.at(1))); }},
        {"argmin", [](args_t const &a) { return as_array(a.at(0)).argmin(c_long(a.at(1))); }},
        {"argsort", [](args_t const &a) { return as_array(a.at(0)).argsort(c_long(a.at(1))); }},
        {"astype", [](args_t const &a) { return as_array(a.at(0)).astype(a.at(1)); }},
        {"byteswap",
         [](args_t const &a) {
             as_array(a.at(0)).byteswap();
             return none();
         }},
        {"copy", [](args_t const &a) { return as_array(a.at(0)).copy(); }},
        {"diagonal",
         [](args_t const &a) {
             // C++ does not fix the order in which these arguments are evaluated, so if two of
             // them are not integers, either one's error may be the one raised.
             return as_array(a.at(0)).diagonal(c_long(a.at(1)), c_long(a.at(2)), c_long(a.at(3)));
         }},
        {"info",
         [](args_t const &a) {
             as_array(a.at(0)).info();
             return none();
         }},
        {"is_c_array", [](args_t const &a) { return result(as_array(a.at(0)).is_c_array()); }},
        {"isbyteswapped",
         [](args_t const &a) { return result(as_array(a.at(0)).isbyteswapped()); }},
        {"new", [](args_t const &a) { return result(as_array(a.at(0)).new_(a.at(1))); }},
        {"sort",
         [](args_t const &a) {
             as_array(a.at(0)).sort();
             return none();
         }},
        {"trace",
         [](args_t const &a) {
             return as_array(a.at(0)).trace(c_long(a.at(1)), c_long(a.at(2)), c_long(a.at(3)));
         }},
        {"type", [](args_t const &a) { return as_array(a.at(0)).type(); }},
        {"typecode",
         [](args_t const &a) { return result(std::string(1, as_array(a.at(0)).typecode())); }},
        {"factory",
         [](args_t const &a) {
             // Takes seven arguments counting the array. Positions 3 and 4 are reduced to C++
             // bools, and the others are passed on as Python objects.
             return as_array(a.at(0)).factory(a.at(1), a.at(2), c_bool(a.at(3)), c_bool(a.at(4)),
                                              a.at(5), a.at(6));
         }},
        {"getflat", [](args_t const &a) { return as_array(a.at(0)).getflat(); }},
        {"getrank", [](args_t const &a) { return result(as_array(a.at(0)).getrank()); }},
        {"getshape", [](args_t const &a) { return as_array(a.at(0)).getshape(); }},
        {"isaligned", [](args_t const &a) { return result(as_array(a.at(0)).isaligned()); }},
        {"iscontiguous", [](args_t const &a) { return result(as_array(a.at(0)).iscontiguous()); }},
        {"itemsize", [](args_t const &a) { return result(as_array(a.at(0)).itemsize()); }},
        {"nelements", [](args_t const &a) { return result(as_array(a.at(0)).nelements()); }},
        {"nonzero", [](args_t const &a) { return as_array(a.at(0)).nonzero(); }},
        {"put",
         [](args_t const &a) {
             as_array(a.at(0)).put(a.at(1), a.at(2));
             return none();
         }},
        {"ravel",
         [](args_t const &a) {
             as_array(a.at(0)).ravel();
             return none();
         }},
        {"repeat",
         [](args_t const &a) { return as_array(a.at(0)).repeat(a.at(1), c_long(a.at(2))); }},
        {"resize",
         [](args_t const &a) {
             as_array(a.at(0)).resize(a.at(1));
             return none();
         }},
        {"setflat",
         [](args_t const &a) {
             as_array(a.at(0)).setflat(a.at(1));
             return none();
         }},
        {"setshape",
         [](args_t const &a) {
             as_array(a.at(0)).setshape(a.at(1));
             return none();
         }},
        {"swapaxes",
         [](args_t const &a) {
             as_array(a.at(0)).swapaxes(c_long(a.at(1)), c_long(a.at(2)));
             return none();
         }},
        {"take", [](args_t const &a) { return as_array(a.at(0)).take(a.at(1), c_long(a.at(2))); }},
        {"tofile",
         [](args_t const &a) {
             as_array(a.at(0)).tofile(a.at(1));
             return none();
         }},
        {"tostring", [](args_t const &a) { return result(as_array(a.at(0)).tostring()); }},
        {"transpose",
         [](args_t const &a) {
             // Reading argument 0 first means the size is at least 1 below. A size of 1 is the
             // array alone and selects the overload without axes; otherwise argument 1 is passed
             // as the axes.
             numeric::array x = as_array(a.at(0));
             if (a.size() == 1)
                 x.transpose();
             else
                 x.transpose(a.at(1));
             return none();
         }},
        {"view", [](args_t const &a) { return as_array(a.at(0)).view(); }},
    };
    return table;
}

// The interpreter calls this directly through the method table, so C++ exceptions must be turned
// into Python errors before it returns. The first parameter is unused.
PyObject *run(PyObject *, PyObject *args) {
    return operation_table::run(operations(), args);
}

} // namespace

QUORL_PYTHON_MODULE(wrappers_numeric) {
    static PyMethodDef methods[] = {{"run", run, METH_VARARGS, nullptr},
                                    {nullptr, nullptr, 0, nullptr}};
    py::scope here;
    for (PyMethodDef *m = methods; m->ml_name; ++m) // the C API's own functions, as in any module
        here.attr(m->ml_name) = py::object(py::handle<>(PyCFunction_NewEx(m, nullptr, nullptr)));
}
