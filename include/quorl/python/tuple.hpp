// tuple: a value class over Python tuples, and make_tuple.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {

class QUORL_PYTHON_DECL tuple_base : public api::object {
public:
    tuple_base(tuple_base const &) = default;
    tuple_base(tuple_base &&) = default;
    tuple_base &operator=(tuple_base const &) = default;
    tuple_base &operator=(tuple_base &&) = default;
    ~tuple_base() = default;

protected:
    tuple_base();                                     // ()
    explicit tuple_base(api::object const &sequence); // tuple(sequence)
    tuple_base(slots_t, Py_ssize_t n);                // n slots holding None; ValueError for n < 0
    explicit tuple_base(borrowed_reference_t *p) : api::object(p) {}
    explicit tuple_base(new_reference_t *p) : api::object(p) {}
    explicit tuple_base(new_non_null_reference_t *p) : api::object(p) {}

private:
    static new_reference_t *call(api::object const &sequence);
};

} // namespace detail

class tuple : public detail::tuple_base {
public:
    tuple() = default;
    // tuple(x) in Python: the items of any iterable, converted from C++ first.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<tuple, T> &&
                                                !detail::is_slot_count_v<T>>>
    explicit tuple(T const &sequence) : tuple_base(detail::object_arg(sequence)) {}
    // n slots, each holding None, to be set by index: tuple(3) is (None,) * 3 in Python.
    template <class N, class = std::enable_if_t<detail::is_slot_count_v<N>>, class = void>
    explicit tuple(N n) : tuple_base(detail::slots_t{}, detail::slot_count(n)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit tuple(detail::borrowed_reference_t *p) : tuple_base(p) {}
    explicit tuple(detail::new_reference_t *p) : tuple_base(p) {}
    explicit tuple(detail::new_non_null_reference_t *p) : tuple_base(p) {}
};

// A tuple of the arguments, each converted to a Python object: make_tuple(1, "a", obj).
template <class... A> inline tuple make_tuple(A const &...args) {
    tuple result(reinterpret_cast<detail::new_reference_t *>(PyTuple_New(sizeof...(A))));
    Py_ssize_t i = 0;
    // Items are filled in order; if a conversion throws, the unfilled slots are null, which the
    // tuple's deallocation allows.
    ((PyTuple_SetItem(result.ptr(), i++, compat::new_ref(detail::object_arg(args).ptr()))), ...);
    (void)i;
    return result;
}

namespace converter {
template <>
struct object_manager_traits<tuple> : pytype_object_manager_traits<&PyTuple_Type, tuple> {};
} // namespace converter

} // namespace quorl::python
