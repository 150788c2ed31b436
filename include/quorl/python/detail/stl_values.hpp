// The value conversions of quorl/python/stl.hpp beyond containers (included from there):
// std::valarray, std::nullptr_t, std::array of items without a default constructor,
// std::reference_wrapper, and pointers to the types stl.hpp converts by value.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <valarray>

namespace quorl::python::converter::stl {

template <class T> struct sequence_inserter<std::valarray<T>> {
    static void reserve(std::valarray<T> &c, std::size_t n) { c.resize(n); }
    template <class V> static bool put(std::valarray<T> &c, std::size_t i, V &&v) {
        c[i] = std::forward<V>(v);
        return true;
    }
    static bool size_fits(Py_ssize_t) { return true; }
};

// std::array<T, N> whose T has no default constructor: the items are converted in order from one
// snapshot of the source, as for every sequence, and the array is made from them.
template <class C> struct array_conversions;
template <class T, std::size_t N>
struct array_conversions<std::array<T, N>> : sequence_conversions<std::array<T, N>, false> {
    using base = sequence_conversions<std::array<T, N>, false>;

    template <std::size_t I> static T item(PyObject *source, PyObject *items) {
        PyObject *x = compat::fast_item(items, I);
        item_from_python<T> c(x);
        if (!c.convertible())
            base::refuse(source, static_cast<Py_ssize_t>(I), x);
        return c();
    }
    template <std::size_t... I>
    static std::array<T, N> from_items(PyObject *source, PyObject *items,
                                       std::index_sequence<I...>) {
        (void)source, (void)items; // unused for N == 0
        return {{item<I>(source, items)...}};
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        source_kind const kind = classify(source, false);
        owned snapshot(items_snapshot(source, kind));
        keep_if_viewed<T>(snapshot.get());
        Py_ssize_t const n = compat::fast_size(snapshot.get());
        if (n != static_cast<Py_ssize_t>(N))
            base::refuse(source, n, nullptr);
        std::array<T, N> out = from_items(source, snapshot.get(), std::make_index_sequence<N>());
        check_unchanged(source, n);
        construct_in(data, std::move(out));
    }
};

// std::nullptr_t: None, both ways.
struct null_pointer_conversions {
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;
    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() { return compat::text_from_string("None"); }
    static PyObject *to_python(void const *) { return compat::new_ref(Py_None); }
    static void *check(PyObject *source) { return source == Py_None ? source : nullptr; }
    static void build(PyObject *, rvalue_from_python_stage1_data *data) {
        construct_in(data, std::nullptr_t());
    }
};

// The types this header converts by value, whose pointers take what the type takes.
template <class T> struct is_value_converted : std::false_type {};
template <class T, class A> struct is_value_converted<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct is_value_converted<std::deque<T, A>> : std::true_type {};
template <class T, class A> struct is_value_converted<std::list<T, A>> : std::true_type {};
template <class T, std::size_t N> struct is_value_converted<std::array<T, N>> : std::true_type {};
template <class T> struct is_value_converted<std::valarray<T>> : std::true_type {};
template <class T, class C, class A>
struct is_value_converted<std::set<T, C, A>> : std::true_type {};
template <class T, class H, class E, class A>
struct is_value_converted<std::unordered_set<T, H, E, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct is_value_converted<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct is_value_converted<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class A, class B> struct is_value_converted<std::pair<A, B>> : std::true_type {};
template <class... E> struct is_value_converted<std::tuple<E...>> : std::true_type {};
template <class T> struct is_value_converted<std::optional<T>> : std::true_type {};
template <class... A> struct is_value_converted<std::variant<A...>> : std::true_type {};

} // namespace quorl::python::converter::stl

namespace quorl::python::converter {

namespace detail {

// A pointer to a type converted by value: an existing C++ object when the argument holds one (a
// bound container), otherwise the argument converted into a temporary that lives for the call
// (changes to it are not seen by the caller); None gives a null pointer.
template <class T> class value_pointer_arg_from_python {
public:
    using pointer = bare_t<T>;
    using pointee = std::remove_cv_t<std::remove_pointer_t<pointer>>;

    explicit value_pointer_arg_from_python(PyObject *source)
        : m_none(source == Py_None),
          m_existing(m_none ? nullptr
                            : get_lvalue_from_python(source, registered<pointee>::converters)),
          m_value(source) {}

    bool convertible() const noexcept { return m_none || m_existing || m_value.convertible(); }
    // Stage 2 ahead of the call, and the check after it, as for the parameters they stand for.
    bool prepare() { return !m_none && !m_existing && m_value.prepare(); }
    bool unchanged(PyObject *source) const noexcept {
        if (m_none)
            return true;
        if (m_existing)
            return get_lvalue_from_python(source, registered<pointee>::converters) == m_existing;
        return m_value.unchanged(source);
    }
    pointer operator()() {
        if (m_none)
            return nullptr;
        if (m_existing)
            return static_cast<pointer>(m_existing);
        return const_cast<pointee *>(&m_value());
    }

private:
    bool m_none;
    void *m_existing;
    rvalue_arg_from_python<pointee const &> m_value;
};

// std::reference_wrapper<T>: the existing C++ object a T& parameter takes; for a T const
// referent, whatever a T const& parameter takes.
template <class T> class reference_wrapper_arg_from_python {
public:
    using wrapper = bare_t<T>;
    using referent = typename wrapper::type;

    explicit reference_wrapper_arg_from_python(PyObject *source) : m_inner(source) {}
    bool convertible() const noexcept { return m_inner.convertible(); }
    bool prepare() {
        if constexpr (std::is_const_v<referent>)
            return m_inner.prepare();
        else
            return false;
    }
    bool unchanged(PyObject *source) const noexcept { return m_inner.unchanged(source); }
    wrapper operator()() { return wrapper(m_inner()); }

private:
    std::conditional_t<std::is_const_v<referent>, rvalue_arg_from_python<referent const &>,
                       reference_arg_from_python<referent &>>
        m_inner;
};

// std::reference_wrapper<T> results convert the referent as a T const& result does.
template <class T> struct value_to_python<std::reference_wrapper<T>> {
    static constexpr bool via_registry = false;
    static PyObject *convert(std::reference_wrapper<T> const &x) {
        return value_to_python<std::remove_cv_t<T>>::convert(x.get());
    }
    static PyTypeObject const *pytype() { return value_to_python<std::remove_cv_t<T>>::pytype(); }
};

template <class T> struct is_reference_wrapper : std::false_type {};
template <class T> struct is_reference_wrapper<std::reference_wrapper<T>> : std::true_type {};

template <class T>
struct header_arg_from_python<T, std::enable_if_t<is_reference_wrapper<bare_t<T>>::value>> {
    using type = reference_wrapper_arg_from_python<T>;
};
template <class T>
struct header_arg_from_python<
    T, std::enable_if_t<
           std::is_pointer_v<bare_t<T>> &&
           stl::is_value_converted<std::remove_cv_t<std::remove_pointer_t<bare_t<T>>>>::value>> {
    using type = value_pointer_arg_from_python<T>;
};

} // namespace detail

// A std::vector<std::unique_ptr<T>> result hands every object over to Python: a list of new
// instances (None for null pointers), as a std::unique_ptr<T> result does for one.
template <class P, class A> struct to_python_value<std::vector<std::unique_ptr<P>, A>, void> {
    using value = std::vector<std::unique_ptr<P>, A>;
    PyObject *operator()(value const &x) const {
        // The result of the call, a temporary the caller no longer uses: taken over, not copied.
        auto &owners = const_cast<value &>(x);
        stl::owned result(PyList_New(static_cast<Py_ssize_t>(owners.size())));
        if (!result.get())
            return nullptr;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            PyObject *item = to_python_value<std::unique_ptr<P>>()(owners[i]);
            if (!item)
                return nullptr;
            if (PyList_SetItem(result.get(), static_cast<Py_ssize_t>(i), item) < 0) // steals item
                return nullptr;
        }
        return result.release();
    }
    static PyTypeObject const *get_pytype() { return &PyList_Type; }
};
namespace detail {
// Reached through a reference (a member, an item of a container): the objects cannot be taken.
template <class P, class A> struct value_to_python<std::vector<std::unique_ptr<P>, A>> {
    static constexpr bool via_registry = false;
    template <class U = P> static PyObject *convert(std::vector<std::unique_ptr<U>, A> const &) {
        static_assert(!std::is_same_v<U, U>,
                      "a std::vector<std::unique_ptr<T>> returned by reference cannot give Python "
                      "ownership: return it by value");
        return nullptr;
    }
    static PyTypeObject const *pytype() { return &PyList_Type; }
};
} // namespace detail

template <class T> struct automatic_conversions<std::valarray<T>> {
    static void ensure_registered() {
        stl::register_conversions<std::valarray<T>,
                                  stl::sequence_conversions<std::valarray<T>, false>>();
    }
};
template <class T, std::size_t N> struct automatic_conversions<std::array<T, N>> {
    static void ensure_registered() {
        using traits = std::conditional_t<std::is_default_constructible_v<T>,
                                          stl::sequence_conversions<std::array<T, N>, false>,
                                          stl::array_conversions<std::array<T, N>>>;
        stl::register_conversions<std::array<T, N>, traits>();
    }
};
template <> struct automatic_conversions<std::nullptr_t> {
    static void ensure_registered() {
        stl::register_conversions<std::nullptr_t, stl::null_pointer_conversions>();
    }
};

} // namespace quorl::python::converter
