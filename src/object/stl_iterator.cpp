// stl_input_iterator_impl: the Python side of a C++ input iterator over a Python iterable.
#include "python_compat.hpp"

#include <quorl/python/object.hpp>
#include <quorl/python/object/stl_iterator_core.hpp>

namespace quorl::python::objects {

stl_input_iterator_impl::stl_input_iterator_impl() = default;

stl_input_iterator_impl::stl_input_iterator_impl(api::object const &iterable)
    // The iteration protocol, as iter() uses it: "__iter__", or the old sequence protocol of
    // "__getitem__"; anything else is "not iterable" (TypeError), and an "__iter__" that returns
    // a non-iterator is refused.
    : m_iterator(
          reinterpret_cast<python::detail::new_reference_t *>(PyObject_GetIter(iterable.ptr()))) {
    fetch_next();
}

stl_input_iterator_impl::~stl_input_iterator_impl() = default;

void stl_input_iterator_impl::increment() {
    if (m_current)
        fetch_next();
}

// The iterator's error, if any, is pending only when it gave no item.
void stl_input_iterator_impl::fetch_next() {
    m_current = handle<>(allow_null(PyIter_Next(m_iterator.ptr())));
    if (!m_current && PyErr_Occurred())
        throw_error_already_set();
}

} // namespace quorl::python::objects
