// list: a value class over Python lists; exact lists take the concrete C API, subclasses their
// own (possibly overridden) methods.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {

class QUORL_PYTHON_DECL list_base : public api::object {
public:
    // Exact list: PyList_Append; otherwise attr("append")(x).
    void append(api::object const &x);
    void extend(api::object const &x);
    // attr("index")(value) as an integer.
    Py_ssize_t index(api::object const &value) const;
    // Exact list: PyList_Insert; otherwise attr("insert")(index, item).
    void insert(Py_ssize_t index, api::object const &item);
    // The index must convert to an integer (TypeError otherwise, the list unchanged).
    void insert(api::object const &index, api::object const &item);
    api::object pop();
    api::object pop(Py_ssize_t index);
    api::object pop(api::object const &index);
    void remove(api::object const &value);
    // Exact list: PyList_Reverse / PyList_Sort; otherwise the attribute.
    void reverse();
    void sort();
    // attr("sort")(*args, **kwds): the positional tuple and the keyword dictionary.
    void sort(args_proxy const &args, kwds_proxy const &kwds);
#if QUORL_PYTHON_CLASSIC_MEMBERS
    // attr("sort")(compare): Python 2's comparison function of two items (negative, 0, positive).
    void sort(api::object const &compare);
#endif
    Py_ssize_t count(api::object const &value) const;
    // Removes every item: exact lists through the C API, others by `del self[:]`.
    void clear();

    list_base(list_base const &) = default;
    list_base(list_base &&) = default;
    list_base &operator=(list_base const &) = default;
    list_base &operator=(list_base &&) = default;
    ~list_base() = default;

protected:
    list_base();                                     // []
    explicit list_base(api::object const &sequence); // list(sequence)
    list_base(slots_t, Py_ssize_t n);                // n slots holding None; ValueError for n < 0
    explicit list_base(borrowed_reference_t *p) : api::object(p) {}
    explicit list_base(new_reference_t *p) : api::object(p) {}
    explicit list_base(new_non_null_reference_t *p) : api::object(p) {}

private:
    static new_reference_t *call(api::object const &sequence);
};

} // namespace detail

class list : public detail::list_base {
public:
    list() = default;
    // list(x) in Python: a new list of the items of any iterable, converted from C++ first.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<list, T> &&
                                                !detail::is_slot_count_v<T>>>
    explicit list(T const &sequence) : list_base(detail::object_arg(sequence)) {}
    // n slots, each holding None, to be set by index: list(3) is [None] * 3 in Python.
    template <class N, class = std::enable_if_t<detail::is_slot_count_v<N>>, class = void>
    explicit list(N n) : list_base(detail::slots_t{}, detail::slot_count(n)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit list(detail::borrowed_reference_t *p) : list_base(p) {}
    explicit list(detail::new_reference_t *p) : list_base(p) {}
    explicit list(detail::new_non_null_reference_t *p) : list_base(p) {}

    template <class T> void append(T const &x) { list_base::append(detail::object_arg(x)); }
    template <class T> void extend(T const &x) { list_base::extend(detail::object_arg(x)); }
    template <class T> Py_ssize_t index(T const &x) const {
        return list_base::index(detail::object_arg(x));
    }
    template <class T> void insert(Py_ssize_t index, T const &x) {
        list_base::insert(index, detail::object_arg(x));
    }
    template <class T> void insert(api::object const &index, T const &x) {
        list_base::insert(index, detail::object_arg(x));
    }
    using list_base::pop;
    template <class T> void remove(T const &x) { list_base::remove(detail::object_arg(x)); }
    using list_base::sort;
    // sort(**kwds): keyword arguments only, e.g. l.sort(**dict_with_key_and_reverse).
    void sort(detail::kwds_proxy const &kwds) {
        list_base::sort(detail::args_proxy(api::object(
                            reinterpret_cast<detail::new_reference_t *>(PyTuple_New(0)))),
                        kwds);
    }
    template <class T> Py_ssize_t count(T const &x) const {
        return list_base::count(detail::object_arg(x));
    }
};

namespace converter {
template <>
struct object_manager_traits<list> : pytype_object_manager_traits<&PyList_Type, list> {};
} // namespace converter

} // namespace quorl::python
