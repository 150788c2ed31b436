// stl_input_iterator<T>: walk any Python iterable from C++, converting each item to T.
//
//   for (int x : stl_input_iterator<int>(obj)) total += x;
//   std::vector<std::string> v(stl_input_iterator<std::string>(obj),
//   stl_input_iterator<std::string>());
#pragma once

#include <quorl/python/extract.hpp>
#include <quorl/python/object/stl_iterator_core.hpp>

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace quorl::python {

// An input iterator over a Python iterable. Items are converted when dereferenced, as extract<T>
// converts them: an item that does not convert raises TypeError (thrown as error_already_set),
// and so does whatever the Python iterator raises. T may be a value type, a pointer, a
// modifiable reference to a wrapped C++ object, or an object wrapper (api::object, str, ...).
// Copies share the Python iterator: advancing one advances what all of them see.
template <class T> class stl_input_iterator {
    static_assert(
        !std::is_reference_v<T> || !std::is_const_v<std::remove_reference_t<T>>,
        "stl_input_iterator<T const&> would refer to a temporary: use stl_input_iterator<T>");

public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::remove_cv_t<std::remove_reference_t<T>>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    // The end iterator.
    stl_input_iterator() = default;
    // Positioned on the first item; throws error_already_set when `iterable` cannot be iterated.
    explicit stl_input_iterator(api::object const &iterable) : m_impl(iterable) {}

    // The current item converted; not for an iterator at its end. The iterator's own reference
    // keeps the item alive while it converts, so a by-value item converts without one of its own.
    T operator*() const {
        QUORL_PYTHON_ASSERT(m_impl.current(), "m_impl.current()");
        PyObject *const item = m_impl.current().get();
        if constexpr (std::is_same_v<typename converter::detail::select_extract<T>::type,
                                     converter::detail::extract_rvalue<T>>) {
            converter::detail::rvalue_arg_from_python<value_type> value(item);
            return value();
        } else {
            return extract<T>(item)();
        }
    }

    stl_input_iterator &operator++() {
        m_impl.increment();
        return *this;
    }
    // The copy keeps the item it was on, so `*it++` yields the item before the step.
    stl_input_iterator operator++(int) {
        stl_input_iterator before = *this;
        m_impl.increment();
        return before;
    }

    friend bool operator==(stl_input_iterator const &a, stl_input_iterator const &b) {
        return a.m_impl.equal(b.m_impl);
    }
    friend bool operator!=(stl_input_iterator const &a, stl_input_iterator const &b) {
        return !a.m_impl.equal(b.m_impl);
    }

    // An iterator is also the range from itself to the end, for range-based for.
    stl_input_iterator begin() const { return *this; }
    stl_input_iterator end() const { return stl_input_iterator(); }

private:
    objects::stl_input_iterator_impl m_impl;
};

} // namespace quorl::python
