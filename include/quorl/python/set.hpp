// set and frozenset: value classes over Python's set types.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {

class QUORL_PYTHON_DECL set_base : public api::object {
public:
    // PySet_Add; an unhashable item raises TypeError.
    void add(api::object const &item);
    // True when the item was there and is removed; no error when it was not.
    bool discard(api::object const &item);
    // An arbitrary item, removed; KeyError when the set is empty.
    api::object pop();
    void clear();

    set_base(set_base const &) = default;
    set_base(set_base &&) = default;
    set_base &operator=(set_base const &) = default;
    set_base &operator=(set_base &&) = default;
    ~set_base() = default;

protected:
    set_base();                                     // set()
    explicit set_base(api::object const &iterable); // set(iterable)
    explicit set_base(borrowed_reference_t *p) : api::object(p) {}
    explicit set_base(new_reference_t *p) : api::object(p) {}
    explicit set_base(new_non_null_reference_t *p) : api::object(p) {}
};

class QUORL_PYTHON_DECL frozenset_base : public api::object {
public:
    frozenset_base(frozenset_base const &) = default;
    frozenset_base(frozenset_base &&) = default;
    frozenset_base &operator=(frozenset_base const &) = default;
    frozenset_base &operator=(frozenset_base &&) = default;
    ~frozenset_base() = default;

protected:
    frozenset_base();                                     // frozenset()
    explicit frozenset_base(api::object const &iterable); // frozenset(iterable)
    explicit frozenset_base(borrowed_reference_t *p) : api::object(p) {}
    explicit frozenset_base(new_reference_t *p) : api::object(p) {}
    explicit frozenset_base(new_non_null_reference_t *p) : api::object(p) {}
};

} // namespace detail

// Membership is every object's contains(x); the size is len(s).
class set : public detail::set_base {
public:
    set() = default;
    // set(x) in Python: the items of any iterable, converted from C++ first.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<set, T>>>
    explicit set(T const &iterable) : set_base(detail::object_arg(iterable)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit set(detail::borrowed_reference_t *p) : set_base(p) {}
    explicit set(detail::new_reference_t *p) : set_base(p) {}
    explicit set(detail::new_non_null_reference_t *p) : set_base(p) {}

    template <class T> void add(T const &item) { set_base::add(detail::object_arg(item)); }
    template <class T> bool discard(T const &item) {
        return set_base::discard(detail::object_arg(item));
    }
};

class frozenset : public detail::frozenset_base {
public:
    frozenset() = default;
    // frozenset(x) in Python: the items of any iterable, converted from C++ first.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<frozenset, T>>>
    explicit frozenset(T const &iterable) : frozenset_base(detail::object_arg(iterable)) {}

    explicit frozenset(detail::borrowed_reference_t *p) : frozenset_base(p) {}
    explicit frozenset(detail::new_reference_t *p) : frozenset_base(p) {}
    explicit frozenset(detail::new_non_null_reference_t *p) : frozenset_base(p) {}
};

namespace converter {
template <> struct object_manager_traits<set> : pytype_object_manager_traits<&PySet_Type, set> {};
template <>
struct object_manager_traits<frozenset>
    : pytype_object_manager_traits<&PyFrozenSet_Type, frozenset> {};
} // namespace converter

} // namespace quorl::python
