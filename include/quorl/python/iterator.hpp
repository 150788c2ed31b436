// Python iteration over C++ sequences: range(start, finish) and iterator<Container>() make the
// "__iter__" of an exposed class.
//
//   class_<Bag>("Bag").def("__iter__", iterator<Bag>());                       // begin()/end()
//   class_<Tree>("Tree").def("__iter__", range(&Tree::first, &Tree::last));     // any accessors
//   class_<Shelf>("Shelf")                                                     // items refer
//       .def("__iter__", iterator<Shelf, return_internal_reference<1>>());    // into the shelf
//
// Each call of "__iter__" returns a new Python iterator holding the C++ position pair and linked
// to the Python object iterated over, which therefore lives at least as long as the iterator. The
// iterator's "__iter__" is the identity function; its "__next__" returns the items converted by
// NextPolicies (by default a copy of each item) and raises StopIteration at the end. Changing the
// sequence's size while iterating invalidates the C++ iterators, as it would in C++.
#pragma once

#include <quorl/python/call_policies.hpp>
#include <quorl/python/class.hpp>
#include <quorl/python/detail/caller.hpp>
#include <quorl/python/detail/invoke.hpp>
#include <quorl/python/extract.hpp>
#include <quorl/python/iterable.hpp>
#include <quorl/python/make_function.hpp>
#include <quorl/python/object/iterator_core.hpp>

#include <type_traits>
#include <utility>

namespace quorl::python {

namespace objects {

// Items are copied into new Python objects unless the policies say otherwise.
using default_iterator_call_policies = return_value_policy<return_by_value>;

// The state of one Python iterator over a C++ sequence.
// The Python object iterated over is not held here but by a lifetime link from the Python
// iterator (see range()): a reference held in C++ is invisible to the collector, and an iterator
// stored on its own container would then make a cycle that is never collected.
template <class NextPolicies, class Iterator> struct iterator_range {
    iterator_range(Iterator start, Iterator finish)
        : m_start(std::move(start)), m_finish(std::move(finish)) {}

    Iterator m_start;
    Iterator m_finish;
};

} // namespace objects

namespace detail {

// The Python class of iterator_range<NextPolicies, Iterator>: created at the first iteration and
// registered for that C++ type, then reused.
template <class NextPolicies, class Iterator> api::object demand_iterator_class(char const *name) {
    using range_ = objects::iterator_range<NextPolicies, Iterator>;
    // What dereferencing gives (iterator_traits<Iterator>::reference for standard iterators).
    using reference = decltype(*std::declval<Iterator &>());
    if (PyTypeObject *existing = converter::registered<range_>::converters.m_python_class)
        return api::object(python::borrowed(reinterpret_cast<PyObject *>(existing)));
    class_<range_> cls(name, no_init);
    cls.def("__iter__", objects::identity_function());
    cls.def(
        compat::next_method_name,
        [](range_ &self) -> reference {
            if (self.m_start == self.m_finish)
                objects::stop_iteration_error();
            return *self.m_start++;
        },
        NextPolicies());
    return cls;
}

// The class whose objects an accessor reads: C for members of C, else the referred-to type of
// the one parameter of a callable.
template <class F, class = void> struct accessor_target {
    using signature = typename checked_signature<F>::type;
    template <class L> struct single;
    template <class R, class A> struct single<type_list<R, A>> {
        using type = std::remove_cv_t<std::remove_reference_t<A>>;
    };
    using type = typename single<signature>::type;
};
template <class M, class C> struct accessor_target<M C::*> { using type = C; };

template <class Target, class NextPolicies, class Start, class Finish> struct make_range {
    Start m_start;
    Finish m_finish;

    using iterator = std::decay_t<std::invoke_result_t<Start const &, Target &>>;
    using range_ = objects::iterator_range<NextPolicies, iterator>;
    static_assert(
        std::is_same_v<iterator, std::decay_t<std::invoke_result_t<Finish const &, Target &>>>,
        "range(start, finish): both accessors must give the same iterator type");

    // Called with the Python object iterated over; TypeError when it holds no Target.
    range_ operator()(api::object sequence) const {
        Target &target = extract<Target &>(sequence)();
        demand_iterator_class<NextPolicies, iterator>("iterator");
        return range_(detail::invoke(m_start, target), detail::invoke(m_finish, target));
    }
};

} // namespace detail

// A function that returns a Python iterator over [start(x), finish(x)) for the object x it is
// called with. The accessors are member functions, data members or callables taking the
// object; NextPolicies converts the items.
template <class NextPolicies = objects::default_iterator_call_policies, class Start, class Finish>
api::object range(Start start, Finish finish, NextPolicies const & = NextPolicies()) {
    using target = typename detail::accessor_target<Start>::type;
    detail::make_range<target, NextPolicies, Start, Finish> f{std::move(start), std::move(finish)};
    // The Python iterator (the result) keeps the object iterated over (the argument) alive.
    return make_function([f](api::object sequence) { return f(std::move(sequence)); },
                         with_custodian_and_ward_postcall<0, 1>());
}

// The "__iter__" over a container's begin() and end(); NextPolicies (void: the default iterator
// policies) converts the items. iterator<> itself is the Python iterator wrapper (iterable.hpp).
template <class Container, class NextPolicies> struct iterator : api::object {
    using next_policies =
        std::conditional_t<std::is_void_v<NextPolicies>, objects::default_iterator_call_policies,
                           NextPolicies>;
    iterator()
        : api::object(python::range<next_policies>([](Container &c) { return c.begin(); },
                                                   [](Container &c) { return c.end(); })) {}
};

} // namespace quorl::python
