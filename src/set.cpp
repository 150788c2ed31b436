// set and frozenset: construction and the set methods through the C API.
#include "python_compat.hpp"

#include <quorl/python/set.hpp>

#include "builtin_wrappers.hpp"

namespace quorl::python::detail {

// A null iterable asks PySet_New for an empty set; it is not an error here.
set_base::set_base() : api::object(new_reference(PySet_New(nullptr))) {}
set_base::set_base(api::object const &iterable)
    : api::object(new_reference(PySet_New(iterable.ptr()))) {}

void set_base::add(api::object const &item) {
    detail::check(PySet_Add(ptr(), item.ptr()));
}

bool set_base::discard(api::object const &item) {
    int removed = PySet_Discard(ptr(), item.ptr());
    // PySet_Discard gives 1 when the item was removed, 0 when it was absent and -1 on error, so
    // the check must come before the comparison, which would report -1 as plain absence.
    detail::check(removed);
    return removed == 1;
}

api::object set_base::pop() {
    // Popping from an empty set yields null with KeyError set.
    return take(PySet_Pop(ptr()));
}

void set_base::clear() {
    detail::check(PySet_Clear(ptr()));
}

frozenset_base::frozenset_base() : api::object(new_reference(PyFrozenSet_New(nullptr))) {}
frozenset_base::frozenset_base(api::object const &iterable)
    : api::object(new_reference(PyFrozenSet_New(iterable.ptr()))) {}

} // namespace quorl::python::detail
