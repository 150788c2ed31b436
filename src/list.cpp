// list: exact lists through the concrete C API, everything else through attribute calls.
#include "python_compat.hpp"

#include <quorl/python/list.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

namespace {
// Tests for list itself, not a subclass. A subclass may override append, insert, reverse or sort,
// and the PyList_ functions would bypass the override, so such objects take the attribute call
// instead.
bool is_exact_list(api::object const &self) noexcept {
    return PyList_CheckExact(self.ptr());
}
} // namespace

// Calls the list type like Python's list(x): any iterable will do, and a list argument is copied,
// not shared. The null pointer ends the variadic arguments.
new_reference_t *list_base::call(api::object const &sequence) {
    return new_reference(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&PyList_Type),
                                                      sequence.ptr(), nullptr));
}

list_base::list_base() : api::object(new_reference(PyList_New(0))) {}
list_base::list_base(api::object const &sequence) : api::object(call(sequence)) {}
list_base::list_base(slots_t, Py_ssize_t n)
    : api::object(new_reference(none_slots(&PyList_Type, n))) {}

void list_base::append(api::object const &x) {
    if (is_exact_list(*this))
        detail::check(PyList_Append(ptr(), x.ptr()));
    else
        call_method(*this, "append", x);
}

void list_base::extend(api::object const &x) {
    call_method(*this, "extend", x);
}

// A value that is not found is a ValueError from Python's index, so there is no sentinel such as
// -1 to test for.
Py_ssize_t list_base::index(api::object const &value) const {
    return as_ssize(call_method(*this, "index", value));
}

// A list counts a negative index from the end and clips one out of range: on [1, 2, 3], index -1
// gives [1, 2, x, 3] and index 99 appends.
void list_base::insert(Py_ssize_t index, api::object const &item) {
    if (is_exact_list(*this))
        detail::check(PyList_Insert(ptr(), index, item.ptr()));
    else
        call_method(*this, "insert", detail::take(compat::int_from_ssize(index)), item);
}

void list_base::insert(api::object const &index, api::object const &item) {
    // PyNumber_AsSsize_t accepts what __index__ accepts: a string index is a TypeError here,
    // before the list is touched.
    Py_ssize_t i = PyNumber_AsSsize_t(index.ptr(), PyExc_OverflowError);
    // -1 is also a valid index, so it means failure only when an error is pending. An integer too
    // large for Py_ssize_t raises OverflowError instead of being clipped.
    if (i == -1 && PyErr_Occurred())
        throw_error_already_set();
    insert(i, item);
}

api::object list_base::pop() {
    return call_method(*this, "pop");
}
api::object list_base::pop(Py_ssize_t index) {
    return pop(detail::take(compat::int_from_ssize(index)));
}
// The index goes on as it is, so the list's own pop checks its type and range, and an empty list
// gives IndexError.
api::object list_base::pop(api::object const &index) {
    return call_method(*this, "pop", index);
}

void list_base::remove(api::object const &value) {
    call_method(*this, "remove", value);
}

void list_base::reverse() {
    if (is_exact_list(*this))
        detail::check(PyList_Reverse(ptr()));
    else
        call_method(*this, "reverse");
}

void list_base::sort() {
    if (is_exact_list(*this))
        detail::check(PyList_Sort(ptr()));
    else
        call_method(*this, "sort");
}

void list_base::sort(args_proxy const &args, kwds_proxy const &kwds) {
    // PyObject_Call trusts its arguments to be a tuple and a dictionary; check them here so that
    // bad input is a TypeError, not a crash.
    if (!PyTuple_Check(args.value().ptr())) {
        PyErr_Format(PyExc_TypeError, "sort() positional arguments must be a tuple, not %.200s",
                     Py_TYPE(args.value().ptr())->tp_name);
        throw_error_already_set();
    }
    if (!PyDict_Check(kwds.value().ptr())) {
        PyErr_Format(PyExc_TypeError, "sort() keyword arguments must be a dict, not %.200s",
                     Py_TYPE(kwds.value().ptr())->tp_name);
        throw_error_already_set();
    }
    // PyList_Sort takes no key or reverse, so even an exact list is sorted through its attribute
    // here.
    api::object method = attr("sort");
    detail::take(PyObject_Call(method.ptr(), args.value().ptr(), kwds.value().ptr()));
}

#if QUORL_PYTHON_CLASSIC_MEMBERS
void list_base::sort(api::object const &compare) {
    call_method(*this, "sort", compare);
}
#endif

void list_base::clear() {
    // Exact lists empty in place; a subclass sees the slice deletion through its own __delitem__.
    if (is_exact_list(*this))
        detail::check(PyList_SetSlice(ptr(), 0, PY_SSIZE_T_MAX, nullptr));
    else
        detail::check(PySequence_DelSlice(ptr(), 0, PY_SSIZE_T_MAX));
}

Py_ssize_t list_base::count(api::object const &value) const {
    return as_ssize(call_method(*this, "count", value));
}

} // namespace quorl::python::detail
