// iterable, iterator<> and callable: value classes over Python's protocols rather than one type,
// and the range-based for over any iterable object: for (object item : obj).
#pragma once

#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

#include <cstddef>
#include <iterator>

namespace quorl::python {

namespace detail {
// Whether iter(o) would succeed without calling it: __iter__, or __getitem__ (the old sequence
// protocol). No Python code runs.
QUORL_PYTHON_DECL bool is_iterable(PyObject *o) noexcept;
// Whether o has __next__ (an iterator). No Python code runs.
QUORL_PYTHON_DECL bool is_iterator(PyObject *o) noexcept;
// iter(o) as a new reference, or null with the TypeError set.
QUORL_PYTHON_DECL new_reference_t *iter(api::object const &o);
// next(it) as a new reference, or null with the error set (StopIteration when exhausted).
QUORL_PYTHON_DECL new_reference_t *next_item(api::object const &iterator);
// Borrows o as the value class named `kind` when `check` admits it; TypeError otherwise.
QUORL_PYTHON_DECL borrowed_reference_t *
expect_protocol(api::object const &o, bool (*check)(PyObject *) noexcept, char const *kind);
// The names signatures show for the protocol classes: new strs.
QUORL_PYTHON_DECL PyObject *iterable_python_name();
QUORL_PYTHON_DECL PyObject *iterator_python_name();
QUORL_PYTHON_DECL PyObject *callable_python_name();
QUORL_PYTHON_DECL bool is_callable(PyObject *o) noexcept;
} // namespace detail

namespace api {

// An input iterator over the items of a Python iterable; default-constructed, it is the end.
// Each step calls the Python iterator once; an error while iterating throws error_already_set.
class QUORL_PYTHON_DECL object_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = object;
    using difference_type = std::ptrdiff_t;
    using pointer = object const *;
    using reference = object const &;

    object_iterator() noexcept = default;
    // iter(iterable), then its first item; TypeError for an object that is not iterable.
    explicit object_iterator(object const &iterable);

    object const &operator*() const noexcept { return m_item; }
    object const *operator->() const noexcept { return &m_item; }
    object_iterator &operator++();
    void operator++(int) { ++*this; }

    // Iterators compare equal only when both have reached the end.
    friend bool operator==(object_iterator const &a, object_iterator const &b) noexcept {
        return !a.m_iterator && !b.m_iterator;
    }
    friend bool operator!=(object_iterator const &a, object_iterator const &b) noexcept {
        return !(a == b);
    }

private:
    handle<> m_iterator; // empty at the end
    object m_item;
};

// for (object item : obj): any object (or proxy) that Python can iterate.
inline object_iterator begin(object const &iterable) {
    return object_iterator(iterable);
}
inline object_iterator end(object const &) noexcept {
    return object_iterator();
}
template <class P> object_iterator begin(proxy<P> const &iterable) {
    return object_iterator(iterable.get());
}
template <class P> object_iterator end(proxy<P> const &) noexcept {
    return object_iterator();
}

} // namespace api

// Any object iter() accepts (typing.Iterable, or a sequence by __getitem__).
class iterable : public api::object {
public:
    // The object itself, checked: TypeError "'int' object is not iterable".
    explicit iterable(api::object const &o)
        : api::object(detail::expect_protocol(o, &detail::is_iterable, "iterable")) {}

    // Adoption as by api::object; the referent is not checked.
    explicit iterable(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit iterable(detail::new_reference_t *p) : api::object(p) {}
    explicit iterable(detail::new_non_null_reference_t *p) : api::object(p) {}
};

// The Python iterator wrapper is iterator<> (iterator<Container> is a class's __iter__ over a C++
// container, in iterator.hpp).
template <class Container = void, class NextPolicies = void> struct iterator;

template <> class iterator<void, void> : public api::object {
public:
    // iter(x) in Python: an iterator over any iterable (itself, for an iterator).
    explicit iterator(api::object const &iterable) : api::object(detail::iter(iterable)) {}

    // Adoption as by api::object; the referent is not checked.
    explicit iterator(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit iterator(detail::new_reference_t *p) : api::object(p) {}
    explicit iterator(detail::new_non_null_reference_t *p) : api::object(p) {}

    // next(it): the next item; exhausted, StopIteration is raised (error_already_set).
    api::object next() const { return api::object(detail::next_item(*this)); }
};

// Any object that can be called (typing.Callable): functions, bound methods, classes,
// objects with __call__. As a parameter type it refuses other objects with ArgumentError.
class callable : public api::object {
public:
    // The object itself, checked: TypeError "'int' object is not callable".
    explicit callable(api::object const &o)
        : api::object(detail::expect_protocol(o, &detail::is_callable, "callable")) {}

    explicit callable(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit callable(detail::new_reference_t *p) : api::object(p) {}
    explicit callable(detail::new_non_null_reference_t *p) : api::object(p) {}
};

namespace converter {
// Parameters of the protocol classes admit by protocol; signatures name the abstract base class.
template <class T, bool (*Check)(PyObject *) noexcept, PyObject *(*Name)()>
struct protocol_object_manager_traits {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *source) noexcept { return Check(source); }
    static T borrow(PyObject *source) { return T(python::borrowed(source)); }
    static PyTypeObject const *get_pytype() noexcept { return nullptr; }
    static PyObject *python_name() { return Name(); }
};
template <>
struct object_manager_traits<iterable>
    : protocol_object_manager_traits<iterable, &python::detail::is_iterable,
                                     &python::detail::iterable_python_name> {};
template <>
struct object_manager_traits<iterator<>>
    : protocol_object_manager_traits<iterator<>, &python::detail::is_iterator,
                                     &python::detail::iterator_python_name> {};
template <>
struct object_manager_traits<callable>
    : protocol_object_manager_traits<callable, &python::detail::is_callable,
                                     &python::detail::callable_python_name> {};
} // namespace converter

} // namespace quorl::python
