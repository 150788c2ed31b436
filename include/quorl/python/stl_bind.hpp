// Standard containers exposed as classes, with reference semantics: a function taking the
// container by reference changes the Python object itself.
//
//   bind_vector<std::vector<int>>("IntVector");        // a mutable sequence
//   bind_map<std::map<std::string, int>>("Counts");     // a mutable mapping
//
// Both return the class_ for further definitions. Where the container is taken by value, a
// Python list (for a vector) or dict (for a map) converts as well, and the container converts
// to Python as an object of the bound class. Items are copied in and out: `v[0]` is a copy of
// the first element. Include this header (it includes quorl/python/stl.hpp) in every
// translation unit that converts the bound type.
#pragma once

#include <quorl/python/class.hpp>
#include <quorl/python/iterator.hpp>
#include <quorl/python/list.hpp>
#include <quorl/python/object/iterator_core.hpp>
#include <quorl/python/scope.hpp>
#include <quorl/python/stl.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace quorl::python {

namespace detail::bound_containers {

template <class T, class = void> struct has_equality : std::false_type {};
template <class T>
struct has_equality<T, std::void_t<decltype(static_cast<bool>(std::declval<T const &>() ==
                                                              std::declval<T const &>()))>>
    : std::true_type {};

// Whether comparing two T runs no Python code. Where it may (an object, or a type holding one),
// the comparison can change the container being walked, so algorithms walk a copy instead.
template <class T>
struct compares_in_cpp
    : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>> {};
template <class C, class Traits, class A>
struct compares_in_cpp<std::basic_string<C, Traits, A>> : std::true_type {};
template <class A, class B>
struct compares_in_cpp<std::pair<A, B>>
    : std::bool_constant<compares_in_cpp<std::remove_cv_t<A>>::value &&
                         compares_in_cpp<std::remove_cv_t<B>>::value> {};

// The container to run a comparing algorithm over: `c` itself where its items compare in C++,
// else a copy that Python code run by a comparison cannot change.
template <class C, bool = compares_in_cpp<typename C::value_type>::value> class stable {
public:
    explicit stable(C const &c) : m_c(c) {}
    C const &get() const { return m_c; }

private:
    C const &m_c;
};
template <class C> class stable<C, false> {
public:
    explicit stable(C const &c) : m_copy(c) {}
    C const &get() const { return m_copy; }

private:
    C m_copy;
};

template <class C> bool equal(C const &a, C const &b) {
    return static_cast<bool>(stable<C>(a).get() == stable<C>(b).get());
}

// A Python iterator's position in a bound vector. Like a list iterator it reads the vector's
// size at every step, so any change to the vector meanwhile is seen, never a stale element; once
// at the end it stays there. The vector lives at least as long as this position: the Python
// iterator holds a lifetime link to the object holding it (see vector_iterator).
template <class V> struct vector_position {
    V const *sequence; // null once the end was reached
    std::size_t index;
};

// Defines the class of vector_position<V> inside the bound class `cls`, as "iterator".
template <class V> void define_vector_iterator(api::object const &cls) {
    using position = vector_position<V>;
    using T = typename V::value_type;
    scope inside(cls);
    class_<position>("iterator", no_init)
        .def("__iter__", objects::identity_function())
        .def(compat::next_method_name,
             [](position &p) {
                 if (!p.sequence || p.index >= p.sequence->size()) {
                     p.sequence = nullptr;
                     objects::stop_iteration_error();
                 }
                 return T((*p.sequence)[p.index++]);
             })
        .def("__length_hint__", [](position const &p) {
            return p.sequence && p.index < p.sequence->size() ? p.sequence->size() - p.index : 0;
        });
}

// "__iter__" of a bound vector: the iterator (the result) keeps the vector (the argument) alive.
template <class V> api::object vector_iterator() {
    return make_function(
        [](api::object const &self) {
            return vector_position<V>{&extract<V const &>(self)(), 0};
        },
        with_custodian_and_ward_postcall<0, 1>());
}

// An index into n elements, negative counting from the end; IndexError outside.
inline std::size_t checked_index(Py_ssize_t i, std::size_t n) {
    // The size is made signed before comparing: against a size_t, a negative index would turn into
    // a huge positive number.
    Py_ssize_t const size = static_cast<Py_ssize_t>(n);
    // Added once only, so the index cannot wrap round repeatedly. With n = 5, -1 becomes 4 and -5
    // becomes 0, but -6 becomes -1 and is rejected below. With n = 0 no index passes.
    if (i < 0)
        i += size;
    if (i < 0 || i >= size) {
        PyErr_SetString(PyExc_IndexError, "index out of range");
        throw_error_already_set();
    }
    return static_cast<std::size_t>(i);
}

struct slice_indices {
    Py_ssize_t start, stop, step, length;
};
inline slice_indices indices_of(slice const &s, std::size_t n) {
    slice_indices r{};
    if (compat::slice_get_indices(s.ptr(), static_cast<Py_ssize_t>(n), &r.start, &r.stop, &r.step,
                                  &r.length) < 0)
        throw_error_already_set();
    return r;
}

// "Name[a, b]" or "Name{k: v}" from the Python object's own items.
inline api::object repr_of(api::object const &self, api::object const &items, bool mapping) {
    // The name is read from the object's own class, so an instance of a Python subclass shows the
    // subclass name.
    api::object name = self.attr("__class__").attr("__name__");
    (void)mapping;
    return name + api::object(handle<>(PyObject_Repr(items.ptr())));
}

// Clears the by-value conversion to Python that stl.hpp may have registered for C, so that the
// class's own conversion (an object of the bound class) takes its place.
template <class C> void prepare_record() {
    converter::registry::forget_value_to_python(type_id<C>());
}

} // namespace detail::bound_containers

template <class V> class_<V> bind_vector(char const *name) {
    using T = typename V::value_type;
    using traits = converter::stl::sequence_conversions<V, false>;
    namespace b = detail::bound_containers;
    b::prepare_record<V>();
    class_<V> cls(name, init<>());
    // A list (or any iterable) converts where V is taken by value.
    converter::registration const *record = converter::registry::query(type_id<V>());
    bool has_sequence_converter = false;
    for (auto *link = record->m_rvalue_links; link; link = link->next)
        has_sequence_converter = has_sequence_converter || link->build == &traits::build;
    if (!has_sequence_converter)
        converter::registry::push_back(&traits::check, &traits::build, type_id<V>(),
                                       &traits::pytype);

    cls.def(init([](api::object const &items) { return traits::convert(items.ptr()); }))
        .def("__len__", [](V const &v) { return v.size(); })
        .def("__getitem__",
             [](V const &v, Py_ssize_t i) { return T(v[b::checked_index(i, v.size())]); })
        .def("__getitem__",
             [](V const &v, slice const &s) {
                 b::slice_indices r = b::indices_of(s, v.size());
                 V out;
                 out.reserve(static_cast<std::size_t>(r.length));
                 for (Py_ssize_t k = 0, i = r.start; k < r.length; ++k, i += r.step)
                     out.push_back(v[static_cast<std::size_t>(i)]);
                 return out;
             })
        // Removed items die only once the vector is whole again: their destruction may run Python
        // code (a __del__) that uses the vector, as it may for a list.
        .def("__setitem__",
             [](V &v, Py_ssize_t i, T const &x) {
                 std::size_t const at = b::checked_index(i, v.size());
                 [[maybe_unused]] T replaced = std::move(v[at]);
                 v[at] = x;
             })
        .def("__setitem__",
             [](V &v, slice const &s, V const &given) {
                 // Assigning the vector to a slice of itself reads it as it was before.
                 V copy;
                 if (&given == &v)
                     copy = given;
                 V const &items = &given == &v ? copy : given;
                 b::slice_indices r = b::indices_of(s, v.size());
                 V next;
                 if (r.step == 1) {
                     auto const first = v.begin() + r.start;
                     auto const last = v.begin() + std::max(r.start, r.stop);
                     next.reserve(v.size() - static_cast<std::size_t>(last - first) +
                                  items.size());
                     next.insert(next.end(), std::make_move_iterator(v.begin()),
                                 std::make_move_iterator(first));
                     next.insert(next.end(), items.begin(), items.end());
                     next.insert(next.end(), std::make_move_iterator(last),
                                 std::make_move_iterator(v.end()));
                 } else {
                     if (static_cast<Py_ssize_t>(items.size()) != r.length) {
                         PyErr_Format(PyExc_ValueError,
                                      "attempt to assign sequence of size %zu to extended slice "
                                      "of size %zd",
                                      items.size(), r.length);
                         throw_error_already_set();
                     }
                     next = v;
                     for (Py_ssize_t k = 0, i = r.start; k < r.length; ++k, i += r.step)
                         next[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(k)];
                 }
                 v.swap(next);
             })
        .def("__delitem__",
             [](V &v, Py_ssize_t i) {
                 std::size_t const at = b::checked_index(i, v.size());
                 [[maybe_unused]] T removed = std::move(v[at]);
                 v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
             })
        .def("__delitem__",
             [](V &v, slice const &s) {
                 b::slice_indices r = b::indices_of(s, v.size());
                 if (r.length == 0)
                     return;
                 if (r.step < 0) { // the same elements, walked forwards
                     r.start += (r.length - 1) * r.step;
                     r.step = -r.step;
                 }
                 V kept;
                 for (std::size_t i = 0, k = 0; i < v.size(); ++i) {
                     bool const removed = k < static_cast<std::size_t>(r.length) &&
                                          static_cast<Py_ssize_t>(i) ==
                                              r.start + static_cast<Py_ssize_t>(k) * r.step;
                     if (removed)
                         ++k;
                     else
                         kept.push_back(std::move(v[i]));
                 }
                 v.swap(kept);
             })
        .def("__iter__", b::vector_iterator<V>())
        .def("append", [](V &v, T const &x) { v.push_back(x); })
        .def("extend",
             [](V &v, V const &items) {
                 V copy(items); // items may be v itself
                 v.insert(v.end(), copy.begin(), copy.end());
             })
        .def("insert",
             [](V &v, Py_ssize_t i, T const &x) {
                 Py_ssize_t const n = static_cast<Py_ssize_t>(v.size());
                 if (i < 0)
                     i = std::max<Py_ssize_t>(0, i + n);
                 v.insert(v.begin() + std::min(i, n), x);
             })
        .def(
            "pop",
            [](V &v, Py_ssize_t i) {
                if (v.empty()) {
                    PyErr_SetString(PyExc_IndexError, "pop from empty container");
                    throw_error_already_set();
                }
                std::size_t const at = b::checked_index(i, v.size());
                T x = v[at];
                v.erase(v.begin() + at);
                return x;
            },
            (arg("self"), arg("index") = -1))
        .def("clear",
             [](V &v) {
                 V removed;
                 removed.swap(v);
             })
        .def("__repr__",
             [](api::object const &self) {
                 V const &v = extract<V const &>(self)();
                 return b::repr_of(self, api::object(handle<>(traits::to_python(&v))), false);
             })
        .def("__reduce__", [](api::object const &self) {
            V const &v = extract<V const &>(self)();
            api::object items(borrowed(traits::to_python(&v)));
            return make_tuple(self.attr("__class__"), make_tuple(items));
        });
    b::define_vector_iterator<V>(cls);
    if constexpr (b::has_equality<T>::value) {
        // Overloads are tried newest first: the catch-all ones go first.
        auto same = [](T const &x) {
            return [&x](T const &y) { return static_cast<bool>(y == x); };
        };
        cls.def("__contains__", [](V const &, api::object const &) { return false; })
            .def("__contains__",
                 [same](V const &v, T const &x) {
                     b::stable<V> held(v);
                     V const &items = held.get();
                     return std::find_if(items.begin(), items.end(), same(x)) != items.end();
                 })
            .def("__eq__", [](V const &, api::object const &) { return false; })
            .def("__eq__", [](V const &a, V const &c) { return b::equal(a, c); })
            // Python 2 does not derive != from ==.
            .def("__ne__", [](V const &, api::object const &) { return true; })
            .def("__ne__", [](V const &a, V const &c) { return !b::equal(a, c); })
            .def("index",
                 [same](V const &v, T const &x) {
                     b::stable<V> held(v);
                     V const &items = held.get();
                     auto found = std::find_if(items.begin(), items.end(), same(x));
                     if (found == items.end()) {
                         PyErr_SetString(PyExc_ValueError, "value not in container");
                         throw_error_already_set();
                     }
                     return static_cast<std::size_t>(found - items.begin());
                 })
            .def("count", [same](V const &v, T const &x) {
                b::stable<V> held(v);
                V const &items = held.get();
                return static_cast<std::size_t>(
                    std::count_if(items.begin(), items.end(), same(x)));
            });
    }
    return cls;
}

template <class M> class_<M> bind_map(char const *name) {
    using K = typename M::key_type;
    using T = typename M::mapped_type;
    using traits = converter::stl::map_conversions<M>;
    namespace b = detail::bound_containers;
    b::prepare_record<M>();
    class_<M> cls(name, init<>());
    converter::registration const *record = converter::registry::query(type_id<M>());
    bool has_map_converter = false;
    for (auto *link = record->m_rvalue_links; link; link = link->next)
        has_map_converter = has_map_converter || link->build == &traits::build;
    if (!has_map_converter)
        converter::registry::push_back(&traits::check, &traits::build, type_id<M>(),
                                       &traits::pytype);

    auto key_error = [](api::object const &key) {
        PyErr_SetObject(PyExc_KeyError, key.ptr());
        throw_error_already_set();
    };
    // The entries are converted first and hashed into the dict afterwards: hashing a key can run
    // Python code, which must not change the map while it is walked.
    auto as_dict = [](M const &m) {
        list entries;
        for (auto const &entry : m)
            entries.append(make_tuple(
                api::object(handle<>(converter::stl::item_to_python<K>(entry.first))),
                api::object(handle<>(converter::stl::item_to_python<T>(entry.second)))));
        api::object d{handle<>(PyDict_New())};
        if (PyDict_MergeFromSeq2(d.ptr(), entries.ptr(), 1) < 0)
            throw_error_already_set();
        return d;
    };

    cls.def(init([](api::object const &items) { return traits::convert(items.ptr()); }))
        .def("__len__", [](M const &m) { return m.size(); })
        .def("__getitem__",
             [key_error](M const &m, api::object const &key) {
                 converter::stl::item_from_python<K> k(key.ptr());
                 if (k.convertible()) {
                     auto found = m.find(k());
                     if (found != m.end())
                         return T(found->second);
                 }
                 key_error(key);
                 return T(m.begin()->second); // not reached
             })
        // A replaced or removed value dies once the map is whole again (its __del__ may use it).
        .def("__setitem__",
             [](M &m, K const &key, T const &x) {
                 auto found = m.find(key);
                 if (found == m.end()) {
                     m.emplace(key, x);
                     return;
                 }
                 [[maybe_unused]] T replaced = std::move(found->second);
                 found->second = x;
             })
        .def("__delitem__",
             [key_error](M &m, api::object const &key) {
                 converter::stl::item_from_python<K> k(key.ptr());
                 auto found = k.convertible() ? m.find(k()) : m.end();
                 if (found == m.end())
                     key_error(key);
                 [[maybe_unused]] T removed = std::move(found->second);
                 m.erase(found);
             })
        .def("__contains__",
             [](M const &m, api::object const &key) {
                 converter::stl::item_from_python<K> k(key.ptr());
                 return k.convertible() && m.find(k()) != m.end();
             })
        .def(
            "get",
            [](M const &m, api::object const &key, api::object const &fallback) {
                converter::stl::item_from_python<K> k(key.ptr());
                if (k.convertible()) {
                    auto found = m.find(k());
                    if (found != m.end())
                        return api::object(found->second);
                }
                return fallback;
            },
            (arg("self"), arg("key"), arg("default") = api::object()))
        // keys(), values() and items() are lists made when called; iteration walks the keys.
        .def("keys", [as_dict](M const &m) { return list(as_dict(m).attr("keys")()); })
        .def("values", [as_dict](M const &m) { return list(as_dict(m).attr("values")()); })
        .def("items", [as_dict](M const &m) { return list(as_dict(m).attr("items")()); })
        .def("__iter__",
             [as_dict](M const &m) { return as_dict(m).attr("keys")().attr("__iter__")(); })
        .def("__repr__",
             [as_dict](api::object const &self) {
                 return b::repr_of(self, as_dict(extract<M const &>(self)()), true);
             })
        .def("__reduce__", [as_dict](api::object const &self) {
            return make_tuple(self.attr("__class__"),
                              make_tuple(as_dict(extract<M const &>(self)())));
        });
    if constexpr (b::has_equality<M>::value)
        cls.def("__eq__", [](M const &, api::object const &) { return false; })
            .def("__eq__", [](M const &a, M const &c) { return b::equal(a, c); })
            // Python 2 does not derive != from ==.
            .def("__ne__", [](M const &, api::object const &) { return true; })
            .def("__ne__", [](M const &a, M const &c) { return !b::equal(a, c); });
    return cls;
}

} // namespace quorl::python
