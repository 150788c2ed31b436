// slice: a value class over Python slice objects.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {

class QUORL_PYTHON_DECL slice_base : public api::object {
public:
    // The parts as given; None where the slice was made without that part.
    api::object start() const;
    api::object stop() const;
    api::object step() const;

    slice_base(slice_base const &) = default;
    slice_base(slice_base &&) = default;
    slice_base &operator=(slice_base const &) = default;
    slice_base &operator=(slice_base &&) = default;
    ~slice_base() = default;

protected:
    // PySlice_New: a null part is absent (None). The counts of the parts are not taken over.
    slice_base(PyObject *start, PyObject *stop, PyObject *step);
    explicit slice_base(borrowed_reference_t *p) : api::object(p) {}
    explicit slice_base(new_reference_t *p) : api::object(p) {}
    explicit slice_base(new_non_null_reference_t *p) : api::object(p) {}
};

} // namespace detail

class slice : public detail::slice_base {
public:
    // slice(None, None, None): the whole sequence.
    slice() : slice_base(nullptr, nullptr, nullptr) {}
    // Parts are C++ values, objects, or `_` (absent): slice(1, _), slice(_, -1, 2).
    template <class Start, class Stop>
    slice(Start const &start, Stop const &stop)
        : slice_base(detail::slice_bound(start).get(), detail::slice_bound(stop).get(), nullptr) {}
    template <class Start, class Stop, class Step>
    slice(Start const &start, Stop const &stop, Step const &step)
        : slice_base(detail::slice_bound(start).get(), detail::slice_bound(stop).get(),
                     detail::slice_bound(step).get()) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit slice(detail::borrowed_reference_t *p) : slice_base(p) {}
    explicit slice(detail::new_reference_t *p) : slice_base(p) {}
    explicit slice(detail::new_non_null_reference_t *p) : slice_base(p) {}
};

namespace converter {
template <>
struct object_manager_traits<slice> : pytype_object_manager_traits<&PySlice_Type, slice> {};
} // namespace converter

} // namespace quorl::python
