// stl_input_iterator_impl: the Python side of a C++ input iterator over a Python iterable.
#include <quorl/python/object.hpp>
#include <quorl/python/object/stl_iterator_core.hpp>

namespace quorl::python::objects {

stl_input_iterator_impl::stl_input_iterator_impl() = default;

stl_input_iterator_impl::stl_input_iterator_impl(api::object const &iterable)
    : m_iterator(iterable.attr("__iter__")()) {
    // An "__iter__" that returns something without a "__next__" slot would be called through a
    // null slot by PyIter_Next: refuse it here as iter() does.
    if (!PyIter_Check(m_iterator.ptr())) {
        PyErr_Format(PyExc_TypeError, "iter() returned non-iterator of type '%.100s'",
                     Py_TYPE(m_iterator.ptr())->tp_name);
        throw_error_already_set();
    }
    fetch_next();
}

stl_input_iterator_impl::~stl_input_iterator_impl() = default;

void stl_input_iterator_impl::increment() {
    if (m_current)
        fetch_next();
}

void stl_input_iterator_impl::fetch_next() {
    m_current = handle<>(allow_null(PyIter_Next(m_iterator.ptr())));
    if (PyErr_Occurred())
        throw_error_already_set();
}

bool stl_input_iterator_impl::equal(stl_input_iterator_impl const &other) const {
    return !m_current == !other.m_current;
}

handle<> const &stl_input_iterator_impl::current() const {
    return m_current;
}

} // namespace quorl::python::objects
