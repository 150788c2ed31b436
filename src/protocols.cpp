// The protocol and singleton value classes (iterable, iterator<>, callable, none, ellipsis,
// type), object iteration, and membership.
#include "python_compat.hpp"

#include <quorl/python/iterable.hpp>
#include <quorl/python/none.hpp>
#include <quorl/python/type.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python {

namespace detail {

// Answers which protocol a Python object follows, walks iterables and tests membership and
// subclassing. The checks start no iteration, so an object that passes is_iterable can still fail
// in iter. expect_protocol turns such a check into a TypeError, and object_iterator drives the
// same C API iteration as iter and next_item, but keeps the current item and throws errors itself.
// Functions returning a borrowed reference leave ownership with the object or type they were
// given, or with the interpreter for a singleton.
bool is_iterable(PyObject *o) noexcept {
    return compat::iter_slot(Py_TYPE(o)) != nullptr || PySequence_Check(o);
}
// Looks for the type's next slot, so a list is iterable but no iterator, while a generator is
// both.
bool is_iterator(PyObject *o) noexcept {
    return PyIter_Check(o);
}
bool is_callable(PyObject *o) noexcept {
    return PyCallable_Check(o);
}
bool is_none(PyObject *o) noexcept {
    return o == Py_None;
}
bool is_ellipsis(PyObject *o) noexcept {
    return o == Py_Ellipsis;
}

new_reference_t *iter(api::object const &o) {
    return new_reference(PyObject_GetIter(o.ptr()));
}

new_reference_t *next_item(api::object const &iterator) {
    // PyIter_Next calls the next slot unchecked, so a type without one has to be refused first.
    if (!PyIter_Check(iterator.ptr())) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not an iterator",
                     Py_TYPE(iterator.ptr())->tp_name);
        return nullptr;
    }
    PyObject *item = PyIter_Next(iterator.ptr());
    // PyIter_Next reports the end as null with no error set. Python's next() signals it by
    // StopIteration, and a null result without an error would be a SystemError in the interpreter.
    if (!item && !PyErr_Occurred())
        PyErr_SetNone(PyExc_StopIteration);
    return new_reference(item);
}

// The kind completes the message: with "callable", an int gives "'int' object is not callable".
// The result is borrowed from o and valid only while something keeps that object alive.
borrowed_reference_t *expect_protocol(api::object const &o, bool (*check)(PyObject *) noexcept,
                                      char const *kind) {
    if (!check(o.ptr())) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not %s", Py_TYPE(o.ptr())->tp_name,
                     kind);
        throw_error_already_set();
    }
    return borrowed_reference(o.ptr());
}

PyObject *iterable_python_name() {
    return compat::text_from_string("typing.Iterable");
}
PyObject *iterator_python_name() {
    return compat::text_from_string("typing.Iterator");
}
PyObject *callable_python_name() {
    return compat::text_from_string("typing.Callable");
}
PyObject *none_python_name() {
    return compat::text_from_string("None");
}

PyTypeObject const *none_type() noexcept {
    return Py_TYPE(Py_None);
}
PyTypeObject const *ellipsis_type() noexcept {
    return Py_TYPE(Py_Ellipsis);
}
borrowed_reference_t *ellipsis_reference() noexcept {
    return borrowed_reference(Py_Ellipsis);
}

// The C++ type serves only the error message, for a lookup that found no Python type.
borrowed_reference_t *type_or_refuse(PyTypeObject const *t, type_info cpp_type) {
    if (!t) {
        PyErr_Format(PyExc_TypeError, "no Python type is known for the C++ type %s",
                     cpp_type.name());
        throw_error_already_set();
    }
    return borrowed_reference(reinterpret_cast<PyObject *>(const_cast<PyTypeObject *>(t)));
}
// Reads the real type from the object header, so a proxy that overrides __class__ still gives its
// own type.
borrowed_reference_t *type_of_object(api::object const &o) noexcept {
    return borrowed_reference(reinterpret_cast<PyObject *>(Py_TYPE(o.ptr())));
}
bool is_subclass(api::object const &derived, api::object const &base) {
    int r = PyObject_IsSubclass(derived.ptr(), base.ptr());
    // The call can run a Python __subclasscheck__ and return -1; checking first keeps an error
    // from being read as false.
    check(r);
    return r == 1;
}

} // namespace detail

namespace api {

// allow_null lets a failed call through to the test below. The first item is fetched at once, so
// construction runs Python code, and an empty iterable gives an iterator that is already done.
object_iterator::object_iterator(object const &iterable)
    : m_iterator(python::allow_null(PyObject_GetIter(iterable.ptr()))) {
    if (!m_iterator)
        throw_error_already_set();
    ++*this;
}

// Must not be called once the iterator is done, as m_iterator is then empty. Over [10, 20],
// construction holds 10, the first increment 20, and the second finds the end.
object_iterator &object_iterator::operator++() {
    PyObject *item = PyIter_Next(m_iterator.get());
    if (item) {
        m_item = detail::take(item);
        return *this;
    }
    // The end, or an error from the Python iterator: either way this iterator is done.
    m_iterator = handle<>();
    m_item = object();
    // Thrown after both members are reset, so a caller that catches the error holds a finished
    // iterator.
    if (PyErr_Occurred())
        throw_error_already_set();
    return *this;
}

bool contains(object const &container, object const &item) {
    // A container without __contains__ is searched by iterating, which uses up items of a
    // generator.
    int r = PySequence_Contains(container.ptr(), item.ptr());
    detail::check(r);
    return r == 1;
}

} // namespace api

} // namespace quorl::python
