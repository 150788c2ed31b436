// The non-template part of stl_input_iterator<T>: a C++ input iterator over any Python iterable.
#pragma once

#include <quorl/python/object_core.hpp>

namespace quorl::python::objects {

// Walks a Python iterator. Copies share the Python iterator, so advancing one advances what the
// others see; what a copy already holds as its current item stays.
class QUORL_PYTHON_DECL stl_input_iterator_impl {
public:
    // The end iterator.
    stl_input_iterator_impl();
    // Positioned on the first item of `iterable`, iterated as iter() does. Throws
    // error_already_set when the object is not iterable (TypeError), when its "__iter__" fails or
    // returns something that is not an iterator, or when fetching the first item raises.
    explicit stl_input_iterator_impl(api::object const &iterable);

    stl_input_iterator_impl(stl_input_iterator_impl const &) = default;
    stl_input_iterator_impl &operator=(stl_input_iterator_impl const &) = default;
    ~stl_input_iterator_impl();

    // Moves to the next item; at the end the current item becomes null and stays null (an end or
    // exhausted iterator is not advanced again). Throws error_already_set when the iterator
    // raises.
    void increment();
    // True when both are at their end or both are not: comparison against the end iterator.
    bool equal(stl_input_iterator_impl const &other) const noexcept {
        return !m_current == !other.m_current;
    }
    // The current item; null at the end.
    handle<> const &current() const noexcept { return m_current; }

private:
    void fetch_next();

    api::object m_iterator; // None in an end iterator
    handle<> m_current;     // null at the end
};

} // namespace quorl::python::objects
