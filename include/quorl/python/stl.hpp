// By-value conversions of standard-library types, both ways, through the converter registry:
//
//   vector, deque, list, array<T, N>,
//   valarray                          <->  list (from any iterable but str, bytes and mappings)
//   set, unordered_set                <->  set  (from any such iterable)
//   map, unordered_map                <->  dict (from any mapping)
//   pair, tuple                       <->  tuple (from a tuple or list of the right length)
//   optional<T>                       <->  T or None
//   variant<A...>                     <->  the first alternative that converts; monostate is None
//   string_view                        <-  str (a view of the str's UTF-8 text), bytes after
//                                          enable_bytes_as_text() (a view of the bytes)
//   u16string, u32string              <->  str (UTF-16, UTF-32; also from bytes, decoded as UTF-8)
//   wstring_view, u16/u32string_view   ->  str (a parameter would view text no object keeps)
//   char16_t, char32_t, wchar_t       <->  str of one character whose code point fits
//   filesystem::path                  <->  pathlib.Path (from str, bytes and os.PathLike)
//   chrono::duration                  <->  datetime.timedelta (also from int or float seconds,
//                                           or a datetime.time: the time since midnight)
//   chrono::system_clock::time_point  <->  datetime.datetime, naive in UTC (also from a date)
//   function<R(A...)>                 <->  a Python callable (None is an empty function)
//   nullptr_t                         <->  None
//   reference_wrapper<T>              <->  what T& takes (T const&'s for a const T); the referent
//   pointers to the types above        <-  an existing object (a bound container), else what the
//                                          type takes, converted into a temporary; None is null
//
// complex<F> <-> complex needs no header: the runtime converts it, as it converts numbers.
//
// Opt-in: include this header in every translation unit that converts one of these types (the
// conversions are registered the first time a type's record is looked up, and all translation
// units of a program must agree on them). A conversion already registered for a type (by the
// user, or by another module) is kept. Items of lists, tuples, sets and dicts are checked during
// overload resolution, so an overload whose container does not convert is passed over; other
// iterables and mappings are read when the overload is called.
#pragma once

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/detail/compat.hpp>
#include <quorl/python/detail/stl_support.hpp>
#include <quorl/python/detail/stl_text_support.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/make_function.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace quorl::python::converter::stl {

// A strong reference released on scope exit.
class owned {
public:
    // Takes over a reference the caller already has and adds none, so a borrowed pointer must go
    // through Py_NewRef first, as the item loops below do. Null is allowed: the result of a call
    // that may fail can be stored at once and tested with get() afterwards.
    explicit owned(PyObject *p = nullptr) noexcept : m_p(p) {}
    owned(owned const &) = delete;
    owned &operator=(owned const &) = delete;
    // Dropping the reference may run Python finalisers, so the GIL must be held wherever a
    // non-null owned goes out of scope.
    ~owned() { Py_XDECREF(m_p); }
    PyObject *get() const noexcept { return m_p; }
    // Gives the reference to the caller and leaves null behind, so the destructor then does
    // nothing. The to_python functions return a finished container this way; an early return
    // before that point frees the half-built one.
    PyObject *release() noexcept {
        PyObject *p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    PyObject *m_p;
};

// The name signatures and messages show for T, as a new str (null on error).
template <class T> PyObject *name_of() {
    using bare = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_void_v<bare>) {
        return compat::text_from_string("None");
    } else {
        if constexpr (python::converter::detail::converts_via_registry<bare>::value &&
                      !is_object_manager_v<bare>) {
            if (PyObject *name = registered<bare>::converters.python_name())
                return name;
            if (PyErr_Occurred())
                return nullptr;
        }
        PyTypeObject const *t = expected_pytype_for_arg<bare const &>::get_pytype();
        if (!t)
            t = to_python_value<bare const &>::get_pytype();
        return compat::text_from_string(t ? compat::type_name(t) : "object");
    }
}

// The converter of one item: stage 1 on construction, the value from operator().
template <class T> using item_from_python = argument_converter_t<T const &>;

// The result is a new reference, or null on failure, which callers must test. They either keep it
// in an owned or pass it to a macro that takes the reference over.
template <class T> PyObject *item_to_python(T const &x) {
    return to_python_value<T const &>()(x);
}

// The registration of Traits for C: to-Python function, rvalue converter and name, each unless
// the record already has one.
template <class C, class Traits> void register_conversions() {
    type_info const t = type_id<C>();
    // Null when the type has no record yet, which counts as having no conversions. The pointer is
    // read once, before anything is added, so both tests below see the record as it stood on
    // entry.
    registration const *r = registry::query(t);
    // With if constexpr, a Traits that disables one direction never has that direction's functions
    // registered; string_view uses this to leave its to-Python side alone.
    if constexpr (Traits::to_python_enabled) {
        if (!r || !r->m_to_python)
            registry::insert(&Traits::to_python, t, &Traits::pytype);
    }
    // One existing rvalue converter is enough to keep this one out, so a user's own conversion for
    // the type does not compete with the one from this header.
    if constexpr (Traits::from_python_enabled) {
        if (!r || !r->m_rvalue_links)
            registry::push_back(&Traits::check, &Traits::build, t, &Traits::pytype);
    }
    registry::set_python_name(t, &Traits::name);
}

// Moves a finished value into the storage the caller set aside for the argument. The value is
// complete before this runs, so a conversion that throws has touched neither the storage nor
// data->result. The result pointer is set last, once an object really exists there.
template <class C> void construct_in(rvalue_from_python_stage1_data *data, C &&value) {
    void *storage = storage_of<std::remove_reference_t<C>>(data);
    new (storage) std::remove_reference_t<C>(std::move(value));
    data->result = storage;
}

// Types whose converted values point into the Python objects they came from.
template <> struct holds_views<std::string_view> : std::true_type {};
template <class... T>
using any_holds_views = std::bool_constant<(false || ... || holds_views_v<T>)>;
template <class T, class A> struct holds_views<std::vector<T, A>> : holds_views<T> {};
template <class T, class A> struct holds_views<std::deque<T, A>> : holds_views<T> {};
template <class T, class A> struct holds_views<std::list<T, A>> : holds_views<T> {};
template <class T, class C, class A> struct holds_views<std::set<T, C, A>> : holds_views<T> {};
template <class T, class H, class E, class A>
struct holds_views<std::unordered_set<T, H, E, A>> : holds_views<T> {};
template <class K, class V, class C, class A>
struct holds_views<std::map<K, V, C, A>> : any_holds_views<K, V> {};
template <class K, class V, class H, class E, class A>
struct holds_views<std::unordered_map<K, V, H, E, A>> : any_holds_views<K, V> {};
template <class A, class B> struct holds_views<std::pair<A, B>> : any_holds_views<A, B> {};
template <class... E> struct holds_views<std::tuple<E...>> : any_holds_views<E...> {};
template <class T> struct holds_views<std::optional<T>> : holds_views<T> {};
template <class... A> struct holds_views<std::variant<A...>> : any_holds_views<A...> {};
template <class T, std::size_t N> struct holds_views<std::array<T, N>> : holds_views<T> {};

// The container types whose conversions read any iterable or mapping.
template <class T> struct is_sequence_target : std::false_type {};
template <class T, class A> struct is_sequence_target<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct is_sequence_target<std::deque<T, A>> : std::true_type {};
template <class T, class A> struct is_sequence_target<std::list<T, A>> : std::true_type {};
template <class T, std::size_t N> struct is_sequence_target<std::array<T, N>> : std::true_type {};
template <class T, class C, class A>
struct is_sequence_target<std::set<T, C, A>> : std::true_type {};
template <class T, class H, class E, class A>
struct is_sequence_target<std::unordered_set<T, H, E, A>> : std::true_type {};
template <class T> struct is_map_target : std::false_type {};
template <class K, class V, class C, class A>
struct is_map_target<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct is_map_target<std::unordered_map<K, V, H, E, A>> : std::true_type {};

// Keeps `snapshot`, which holds the items a conversion to C reads, for the whole call when the
// items may be viewed by the value made.
template <class... Item> void keep_if_viewed(PyObject *snapshot) {
    if constexpr (any_holds_views<Item...>::value)
        keep_for_call(snapshot);
    (void)snapshot;
}

// ---------------------------------------------------------------------------------------------
// Sequences and sets.

template <class C> struct sequence_inserter {
    // Only vector gets a real reserve, in the specialisation below; this one does nothing so that
    // convert() can call it for any container.
    static void reserve(C &, std::size_t) {}
    template <class V> static bool put(C &c, std::size_t, V &&v) {
        // insert with an iterator is the one call that deque, list, set and unordered_set share.
        // For the sequences end() means append; for the sets it is only a hint, and a value
        // already present is dropped, so [1, 2, 2] gives a set of two items.
        c.insert(c.end(), std::forward<V>(v));
        return true;
    }
    static bool size_fits(Py_ssize_t) { return true; }
};
template <class T, class A> struct sequence_inserter<std::vector<T, A>> {
    static void reserve(std::vector<T, A> &c, std::size_t n) { c.reserve(n); }
    template <class V> static bool put(std::vector<T, A> &c, std::size_t, V &&v) {
        c.push_back(std::forward<V>(v));
        return true;
    }
    static bool size_fits(Py_ssize_t) { return true; }
};
template <class T, std::size_t N> struct sequence_inserter<std::array<T, N>> {
    static void reserve(std::array<T, N> &, std::size_t) {}
    template <class V> static bool put(std::array<T, N> &c, std::size_t i, V &&v) {
        c[i] = std::forward<V>(v);
        return true;
    }
    // An array cannot grow or shrink, so the source must match N exactly: array<int, 3> takes 3
    // items and refuses 2 or 4.
    static bool size_fits(Py_ssize_t n) { return n == static_cast<Py_ssize_t>(N); }
};

template <class C> struct is_double_vector : std::false_type {};
template <class A> struct is_double_vector<std::vector<double, A>> : std::true_type {};

// Appends the leading run of exact floats of `seq` (a list or a tuple) to `out`, a chunk at a
// time; returns how many.
template <class A> Py_ssize_t append_exact_floats(std::vector<double, A> &out, PyObject *seq) {
    constexpr Py_ssize_t chunk_size = 128;
    double chunk[chunk_size];
    Py_ssize_t total = 0;
    for (;;) {
        Py_ssize_t const k = read_exact_floats(seq, total, chunk, chunk_size);
        out.insert(out.end(), chunk, chunk + k);
        total += k;
        if (k < chunk_size)
            return total;
    }
}

// Tells array apart from the growing containers. Code that names std::tuple_size<C> sits behind if
// constexpr on this trait, because tuple_size is not defined for vector, list or the sets and
// would not compile there.
template <class C> struct fixed_size : std::false_type {};
template <class T, std::size_t N> struct fixed_size<std::array<T, N>> : std::true_type {};

template <class C, bool IsSet> struct sequence_conversions {
    using item = typename C::value_type;
    // Items are copied both ways: a container of move-only items converts neither way (it can
    // still be exposed as a class).
    static constexpr bool to_python_enabled = std::is_copy_constructible_v<item>;
    static constexpr bool from_python_enabled = std::is_copy_constructible_v<item>;

    static PyTypeObject const *pytype() { return IsSet ? &PySet_Type : &PyList_Type; }
    static PyObject *name() {
        PyObject *items[] = {name_of<item>()};
        if constexpr (fixed_size<C>::value) {
            PyObject *n = compat::text_format("%zu", std::tuple_size<C>::value);
            PyObject *parts[] = {items[0], n};
            return compose_name("list", parts, 2, ", ", true); // list[int, 3]
        } else {
            return compose_name(IsSet ? "set" : "list", items, 1, ", ", true);
        }
    }

    static PyObject *to_python(void const *p) {
        C const &c = *static_cast<C const *>(p);
        if constexpr (IsSet) {
            owned result(PySet_New(nullptr));
            if (!result.get())
                return nullptr;
            for (auto const &x : c) {
                owned v(item_to_python<item>(x));
                if (!v.get() || PySet_Add(result.get(), v.get()) < 0)
                    return nullptr;
            }
            return result.release();
        } else {
            owned result(PyList_New(static_cast<Py_ssize_t>(c.size())));
            if (!result.get())
                return nullptr;
            Py_ssize_t i = 0;
            for (auto &&x : c) {
                PyObject *v = item_to_python<item>(x);
                if (!v)
                    return nullptr;
                PyList_SetItem(result.get(), i++, v);
            }
            return result.release();
        }
    }

    // Used by both stages. For containers that grow it is always true. For an array it leaves a
    // reason with the source, such as "expected 3 items, got 2", so that a refused call can say
    // more than the type name.
    static bool length_fits(PyObject *source, Py_ssize_t n) {
        if (sequence_inserter<C>::size_fits(n))
            return true;
        if constexpr (fixed_size<C>::value)
            note_reason(source, compat::text_format("expected %zu items, got %zd",
                                                    std::tuple_size<C>::value, n));
        return false;
    }

    // Whether the items' converter takes an exact float by the built-in rule alone (no converter
    // an extension added): such an item converts, and its value is read at once, with no Python
    // code run, instead of through the general converter both when checked and when converted.
    static bool floats_read_directly() noexcept {
        if constexpr (std::is_floating_point_v<item>)
            return converter::builtin_only(converter::registered<item>::converters);
        else
            return false;
    }

    // Whether item x converts, recording why not.
    static bool item_converts(PyObject *source, Py_ssize_t i, PyObject *x, bool direct_floats) {
        if (direct_floats && compat::is_type(x, &PyFloat_Type))
            return true;
        if (item_from_python<item>(x).convertible())
            return true;
        note_refused(source, "item", i, nullptr, x, name_of<item>());
        return false;
    }

    // Stage 1: items of lists, tuples and sets are checked here, other iterables accepted. A
    // check may run Python code (an attribute probe) that changes the source: each item is held
    // while it is checked, and the length read again.
    static void *check(PyObject *source) {
        switch (classify(source, false)) {
        case source_kind::list: {
            if (!length_fits(source, compat::fast_size(source)))
                return nullptr;
            bool const direct_floats = floats_read_directly();
            Py_ssize_t const leading_floats =
                direct_floats ? read_exact_floats(source, 0, nullptr, compat::fast_size(source))
                              : 0;
            for (Py_ssize_t i = leading_floats; i < compat::fast_size(source); ++i) {
                PyObject *const item_object = compat::fast_item(source, i);
                if (direct_floats && compat::is_type(item_object, &PyFloat_Type))
                    continue; // converts, and checking it runs no Python code
                owned x(compat::new_ref(item_object));
                if (!item_converts(source, i, x.get(), false))
                    return nullptr;
            }
            return source;
        }
        case source_kind::set: {
            if (!length_fits(source, PySet_Size(source)))
                return nullptr;
            owned it(PyObject_GetIter(source));
            if (!it.get()) {
                PyErr_Clear();
                return nullptr;
            }
            Py_ssize_t i = 0;
            while (PyObject *x = PyIter_Next(it.get())) {
                owned hold(x);
                if (!item_converts(source, i, x, floats_read_directly()))
                    return nullptr;
                ++i;
            }
            PyErr_Clear(); // a set changed by a check: converting it decides
            return source;
        }
        case source_kind::iterable:
            return source;
        default:
            return nullptr;
        }
    }

    [[noreturn]] static void refuse(PyObject *source, Py_ssize_t i, PyObject *x) {
        refusal_scope reasons;
        if (x)
            item_converts(source, i, x, false);
        else
            length_fits(source, i);
        throw_refused(source, name());
    }

    // From one snapshot of the items, which no Python code changes: converting an item may run
    // Python code, and a source that changed length meanwhile is refused.
    static C convert(PyObject *source) {
        source_kind const kind = classify(source, false);
        bool const direct_floats = floats_read_directly();
        C out{};
        Py_ssize_t i = 0;
        if constexpr (is_double_vector<C>::value) {
            // Exact floats are read in place, with no Python code run: a list or tuple of them
            // alone needs no snapshot. At the first other item, the snapshot (of the same items,
            // as nothing ran) supplies the rest.
            if (direct_floats && kind == source_kind::list) {
                Py_ssize_t const size = compat::fast_size(source);
                out.reserve(static_cast<std::size_t>(size));
                i = append_exact_floats(out, source);
                if (i == size)
                    return out;
            }
        }
        owned snapshot(items_snapshot(source, kind));
        keep_if_viewed<item>(snapshot.get());
        PyObject *const seq = snapshot.get();
        Py_ssize_t const n = compat::fast_size(seq);
        if (!sequence_inserter<C>::size_fits(n))
            refuse(source, n, nullptr);
        sequence_inserter<C>::reserve(out, static_cast<std::size_t>(n));
        for (; i < n; ++i) {
            PyObject *x = compat::fast_item(seq, i);
            if constexpr (std::is_floating_point_v<item>) {
                if (direct_floats && compat::is_type(x, &PyFloat_Type)) {
                    sequence_inserter<C>::put(out, static_cast<std::size_t>(i),
                                              static_cast<item>(compat::float_value(x)));
                    continue;
                }
            }
            item_from_python<item> c(x);
            if (!c.convertible())
                refuse(source, i, x);
            sequence_inserter<C>::put(out, static_cast<std::size_t>(i), c());
        }
        check_unchanged(source, n);
        return out;
    }

    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        construct_in(data, convert(source));
    }
};

// ---------------------------------------------------------------------------------------------
// Maps.

template <class M> struct map_conversions {
    using key = typename M::key_type;
    using mapped = typename M::mapped_type;
    static constexpr bool to_python_enabled = std::is_copy_constructible_v<mapped>;
    static constexpr bool from_python_enabled = std::is_copy_constructible_v<mapped>;

    static PyTypeObject const *pytype() { return &PyDict_Type; }
    static PyObject *name() {
        // Key first, then value, giving for example dict[str, int].
        PyObject *items[] = {name_of<key>(), name_of<mapped>()};
        return compose_name("dict", items, 2, ", ", true);
    }

    static PyObject *to_python(void const *p) {
        owned result(PyDict_New());
        if (!result.get())
            return nullptr;
        for (auto const &entry : *static_cast<M const *>(p)) {
            // Key and value are converted one at a time, each tested before use. PyDict_SetItem
            // adds its own references, so both stay in owned. A key type whose Python form cannot
            // be hashed, such as vector, makes it fail with a TypeError.
            owned k(item_to_python<key>(entry.first));
            if (!k.get())
                return nullptr;
            owned v(item_to_python<mapped>(entry.second));
            if (!v.get() || PyDict_SetItem(result.get(), k.get(), v.get()) < 0)
                return nullptr;
        }
        return result.release();
    }

    // Tests one entry and, on refusal, records which half was at fault. Entries have no index, so
    // 0 is passed and the key itself identifies the entry. convert() calls it again just for that
    // record, once it already knows that the entry fails.
    static bool entry_converts(PyObject *source, PyObject *k, PyObject *v) {
        if (!item_from_python<key>(k).convertible()) {
            note_refused(source, "key", 0, k, k, name_of<key>());
            return false;
        }
        if (!item_from_python<mapped>(v).convertible()) {
            note_refused(source, "value for key", 0, k, v, name_of<mapped>());
            return false;
        }
        return true;
    }

    // Stage 1. Each entry is held while it is checked: a check may run Python code that
    // changes the dict, which is then converted as it is when the call converts it.
    static void *check(PyObject *source) {
        switch (classify(source, true)) {
        case source_kind::dict: {
            Py_ssize_t pos = 0;
            Py_ssize_t const size = PyDict_Size(source);
            PyObject *k, *v;
            while (PyDict_Next(source, &pos, &k, &v)) {
                owned key_ref(compat::new_ref(k)), value_ref(compat::new_ref(v));
                if (!entry_converts(source, k, v))
                    return nullptr;
                if (PyDict_Size(source) != size)
                    break;
            }
            return source;
        }
        case source_kind::mapping:
            return source;
        default:
            return nullptr;
        }
    }

    [[noreturn]] static void refuse(PyObject *source, PyObject *k, PyObject *v) {
        refusal_scope reasons;
        entry_converts(source, k, v);
        throw_refused(source, name());
    }

    static void insert(M &out, PyObject *source, PyObject *k, PyObject *v) {
        item_from_python<key> ck(k);
        item_from_python<mapped> cv(v);
        if (!ck.convertible() || !cv.convertible())
            refuse(source, k, v);
        if constexpr (std::is_const_v<typename M::mapped_type>) {
            // A later entry for the same key wins, as assignment would: a const value cannot be
            // assigned, so the entry is made again.
            auto found = out.find(ck());
            if (found != out.end())
                out.erase(found);
            out.emplace(ck(), cv());
        } else {
            out.insert_or_assign(ck(), cv());
        }
    }

    // From one snapshot of the entries, which no Python code changes; a dict that changed size
    // meanwhile is refused.
    static M convert(PyObject *source) {
        M out;
        if (PyDict_CheckExact(source)) {
            // Keys and values listed together, with no Python code in between: entry i is
            // (keys[i], values[i]).
            owned keys(PyDict_Keys(source));
            owned values(keys.get() ? PyDict_Values(source) : nullptr);
            if (!values.get())
                throw_error_already_set();
            keep_if_viewed<key>(keys.get());
            keep_if_viewed<mapped>(values.get());
            Py_ssize_t const n = PyList_Size(keys.get());
            for (Py_ssize_t i = 0; i < n; ++i)
                insert(out, source, PyList_GetItem(keys.get(), i),
                       PyList_GetItem(values.get(), i));
            check_unchanged(source, n);
            return out;
        }
        owned entries(items_of(source, true));
        keep_if_viewed<key, mapped>(entries.get());
        for (Py_ssize_t i = 0; i < PyList_Size(entries.get()); ++i) {
            PyObject *entry = PyList_GetItem(entries.get(), i);
            if (!PyTuple_Check(entry) || PyTuple_Size(entry) != 2) {
                PyErr_SetString(PyExc_TypeError,
                                "items() of a mapping must be (key, value) pairs");
                throw_error_already_set();
            }
            insert(out, source, PyTuple_GetItem(entry, 0), PyTuple_GetItem(entry, 1));
        }
        return out;
    }

    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        construct_in(data, convert(source));
    }
};

// ---------------------------------------------------------------------------------------------
// pair and tuple.

template <class T> struct tuple_conversions;
template <template <class...> class Tuple, class... E> struct tuple_conversions<Tuple<E...>> {
    using value = Tuple<E...>;
    using indices = std::index_sequence_for<E...>;
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;
    static constexpr Py_ssize_t size = sizeof...(E);

    static PyTypeObject const *pytype() { return &PyTuple_Type; }
    static PyObject *name() {
        // Python writes the type of the empty tuple as tuple[()], which joining an empty list of
        // names would not give.
        if constexpr (sizeof...(E) == 0) {
            return compat::text_from_string("tuple[()]");
        } else {
            PyObject *items[] = {name_of<E>()...};
            return compose_name("tuple", items, sizeof...(E), ", ", true);
        }
    }

    template <std::size_t... I>
    static PyObject *to_python(value const &t, std::index_sequence<I...>) {
        owned result(PyTuple_New(size));
        if (!result.get())
            return nullptr;
        bool ok = true;
        ((ok = ok &&
               [&] {
                   PyObject *x = item_to_python<E>(std::get<I>(t));
                   if (!x)
                       return false;
                   PyTuple_SetItem(result.get(), I, x);
                   return true;
               }()),
         ...);
        return ok ? result.release() : nullptr;
    }
    static PyObject *to_python(void const *p) {
        return to_python(*static_cast<value const *>(p), indices());
    }

    // Whether every item converts, recording why not. A check may run Python code that
    // changes a list: each item is held while it is checked, and the length read again.
    template <std::size_t... I>
    static bool items_convert(PyObject *source, std::index_sequence<I...>) {
        (void)source; // unused for tuple<>
        bool ok = true;
        ((ok = ok &&
               [&] {
                   if (static_cast<Py_ssize_t>(I) >= compat::fast_size(source))
                       return false;
                   owned x(compat::new_ref(compat::fast_item(source, I)));
                   if (item_from_python<E>(x.get()).convertible())
                       return true;
                   note_refused(source, "item", I, nullptr, x.get(), name_of<E>());
                   return false;
               }()),
         ...);
        return ok;
    }

    static bool length_fits(PyObject *source) {
        if (compat::fast_size(source) == size)
            return true;
        note_reason(source, compat::text_format("expected %zd items, got %zd", size,
                                                compat::fast_size(source)));
        return false;
    }

    static void *check(PyObject *source) {
        if (!PyTuple_Check(source) && !PyList_Check(source))
            return nullptr;
        return length_fits(source) && items_convert(source, indices()) ? source : nullptr;
    }

    template <std::size_t... I> static value convert(PyObject *seq, std::index_sequence<I...>) {
        (void)seq; // unused for tuple<>
        std::tuple<item_from_python<E>...> c(compat::fast_item(seq, I)...);
        (void)c;
        if (!(true && ... && std::get<I>(c).convertible())) {
            refusal_scope reasons;
            items_convert(seq, indices());
            throw_refused(seq, name());
        }
        return value(std::get<I>(c)()...);
    }

    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        // A copy: converting an item may run Python code that changes a list.
        owned copy(PySequence_Tuple(source));
        if (!copy.get())
            throw_error_already_set();
        keep_if_viewed<E...>(copy.get());
        if (PyTuple_Size(copy.get()) != size) {
            refusal_scope reasons;
            length_fits(copy.get());
            throw_refused(copy.get(), name());
        }
        construct_in(data, convert(copy.get(), indices()));
    }
};

// ---------------------------------------------------------------------------------------------
// optional and variant.

template <class O> struct optional_conversions {
    using item = typename O::value_type;
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;

    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() {
        PyObject *items[] = {name_of<item>(), compat::text_from_string("None")};
        return compose_name("", items, 2, " | ", false);
    }
    static PyObject *to_python(void const *p) {
        O const &o = *static_cast<O const *>(p);
        return o ? item_to_python<item>(*o) : compat::new_ref(Py_None);
    }
    static void *check(PyObject *source) {
        return source == Py_None || item_from_python<item>(source).convertible() ? source
                                                                                 : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        if (source == Py_None) {
            construct_in(data, O());
            return;
        }
        item_from_python<item> c(source);
        if (!c.convertible())
            throw_refused(source, name());
        construct_in(data, O(c()));
    }
};

template <class V> struct variant_conversions;
template <class... A> struct variant_conversions<std::variant<A...>> {
    using value = std::variant<A...>;
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;

    template <class T> static PyObject *alternative_name() {
        if constexpr (std::is_same_v<T, std::monostate>)
            return compat::text_from_string("None");
        else
            return name_of<T>();
    }
    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() {
        PyObject *items[] = {alternative_name<A>()...};
        return compose_name("", items, sizeof...(A), " | ", false);
    }
    static PyObject *to_python(void const *p) {
        return std::visit(
            [](auto const &x) -> PyObject * {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    return compat::new_ref(Py_None);
                else
                    return item_to_python<T>(x);
            },
            *static_cast<value const *>(p));
    }
    template <class T> static bool converts(PyObject *source) {
        if constexpr (std::is_same_v<T, std::monostate>)
            return source == Py_None;
        else
            return item_from_python<T>(source).convertible();
    }
    static void *check(PyObject *source) {
        return (converts<A>(source) || ...) ? source : nullptr;
    }
    // The source as container alternatives read it. An iterable or mapping that is not a list,
    // tuple, set or dict is read once, into a list or a dict, which each such alternative then
    // checks item by item: a generator cannot be read twice, and an alternative whose items do
    // not convert must leave the next one its turn.
    struct read_once {
        read_once() = default;
        read_once(read_once const &) = delete;
        read_once &operator=(read_once const &) = delete;
        ~read_once() {
            Py_XDECREF(sequence);
            Py_XDECREF(mapping);
        }
        PyObject *sequence = nullptr;
        PyObject *mapping = nullptr;
    };
    template <class T> static PyObject *source_for(PyObject *source, read_once &once) {
        if constexpr (is_sequence_target<T>::value) {
            if (classify(source, false) != source_kind::iterable)
                return source;
            if (!once.sequence) {
                once.sequence = items_of(source, false);
                keep_if_viewed<A...>(once.sequence);
            }
            return once.sequence;
        } else if constexpr (is_map_target<T>::value) {
            if (classify(source, true) != source_kind::mapping)
                return source;
            if (!once.mapping) {
                owned entries(items_of(source, true));
                once.mapping = PyDict_New();
                if (!once.mapping || PyDict_MergeFromSeq2(once.mapping, entries.get(), 1) < 0)
                    throw_error_already_set();
                keep_if_viewed<A...>(once.mapping);
            }
            return once.mapping;
        } else {
            (void)once;
            return source;
        }
    }
    // The first alternative, in declaration order, that converts.
    template <class T>
    static bool try_build(PyObject *source, read_once &once,
                          rvalue_from_python_stage1_data *data) {
        if constexpr (std::is_same_v<T, std::monostate>) {
            (void)once;
            if (source != Py_None)
                return false;
            construct_in(data, value(std::in_place_type<std::monostate>));
        } else {
            item_from_python<T> c(source_for<T>(source, once));
            if (!c.convertible())
                return false;
            construct_in(data, value(std::in_place_type<T>, c()));
        }
        return true;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        read_once once;
        if (!(try_build<A>(source, once, data) || ...))
            throw_refused(source, name());
    }
};

// ---------------------------------------------------------------------------------------------
// string_view, filesystem::path, chrono durations.

struct string_view_conversions {
    static constexpr bool to_python_enabled = false; // built in
    static constexpr bool from_python_enabled = true;
    static PyTypeObject const *pytype() { return compat::text_type(); }
    static PyObject *name() { return nullptr; }
    static PyObject *to_python(void const *) { return nullptr; }
    static void *check(PyObject *source) {
        return compat::string_source_check(source) || (PyBytes_Check(source) && bytes_are_text())
                   ? source
                   : nullptr;
    }
    // The view refers to the UTF-8 text the str object keeps (or to the bytes of a bytes object);
    // the argument object lives until the call returns, so the view is valid for the call only.
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        if (PyBytes_Check(source)) {
            std::size_t size;
            char const *bytes = bytes_data(source, &size);
            construct_in(data, std::string_view(bytes, size));
            return;
        }
        Py_ssize_t n;
        char const *s = compat::text_as_utf8(source, &n);
        if (!s)
            throw_error_already_set();
        construct_in(data, std::string_view(s, static_cast<std::size_t>(n)));
    }
};

struct path_conversions {
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;
    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() { return compat::text_from_string("os.PathLike"); }
    static PyObject *to_python(void const *p) {
        auto const &native = static_cast<std::filesystem::path const *>(p)->native();
        static_assert(std::is_same_v<std::filesystem::path::value_type, char>,
                      "paths convert on systems whose native paths are narrow strings");
        return new_path(native.data(), static_cast<Py_ssize_t>(native.size()));
    }
    static void *check(PyObject *source) { return is_path_like(source) ? source : nullptr; }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        owned bytes(path_bytes(source));
        construct_in(data, std::filesystem::path(
                               std::string(PyBytes_AsString(bytes.get()),
                                           static_cast<std::size_t>(PyBytes_Size(bytes.get())))));
    }
};

template <class D> struct duration_conversions {
    using rep = typename D::rep;
    using period = typename D::period;
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;
    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() { return compat::text_from_string("datetime.timedelta"); }

    static_assert(std::is_floating_point_v<rep> ||
                      (std::is_integral_v<rep> && sizeof(rep) <= sizeof(long long)),
                  "a duration converts when its ticks are a floating-point type or an integer "
                  "type of at most 64 bits");
    static constexpr long long num = static_cast<long long>(period::num);
    static constexpr long long den = static_cast<long long>(period::den);

    [[noreturn]] static void overflow() {
        PyErr_SetString(PyExc_OverflowError, "duration out of range of the C++ duration type");
        throw_error_already_set();
    }
    // ticks as a D, or OverflowError.
    static D from_ticks(tick_count t) {
        using limits = std::numeric_limits<rep>;
        using unsigned_rep = std::make_unsigned_t<rep>;
        auto const max = static_cast<unsigned long long>(static_cast<unsigned_rep>(limits::max()));
        if (!t.negative) {
            if (t.magnitude > max)
                overflow();
            return D(static_cast<rep>(t.magnitude));
        }
        if constexpr (std::is_unsigned_v<rep>) {
            overflow();
        } else {
            if (t.magnitude > max + 1) // the most negative value has no positive counterpart
                overflow();
            return D(static_cast<rep>(-static_cast<rep>(t.magnitude - 1) - 1));
        }
    }
    // float seconds as a D, rounded to the nearest tick for integral ticks.
    static D from_seconds(long double seconds) {
        long double const ticks = seconds * den / num;
        if constexpr (std::is_floating_point_v<rep>) {
            return D(static_cast<rep>(ticks));
        } else {
            using limits = std::numeric_limits<rep>;
            // The bounds are powers of two, exact as long doubles: [-2^d, 2^d) for d value bits.
            long double const bound = std::ldexp(1.0L, limits::digits);
            long double const rounded = std::nearbyint(ticks);
            if (!(rounded < bound && rounded >= (limits::is_signed ? -bound : 0.0L)))
                overflow();
            return D(static_cast<rep>(rounded));
        }
    }

    static PyObject *to_python(void const *p) {
        rep const count = static_cast<D const *>(p)->count();
        if constexpr (std::is_floating_point_v<rep>) {
            return timedelta_from_seconds(static_cast<long double>(count) * num / den);
        } else {
            if constexpr (std::is_signed_v<rep>) {
                if (count < 0) // the magnitude without overflow, also of the most negative count
                    return timedelta_from_ticks(
                        {static_cast<unsigned long long>(-(count + 1)) + 1, true}, num, den);
            }
            return timedelta_from_ticks({static_cast<unsigned long long>(count), false}, num, den);
        }
    }
    static void *check(PyObject *source) {
        // Integers of either kind in 2.7 (int and long), Python 3's one int; not bool.
        return is_timedelta(source) || PyFloat_Check(source) ||
                       (compat::int_kind_check(source) && !PyBool_Check(source)) ||
                       is_time_of_day(source)
                   ? source
                   : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        if (is_time_of_day(source)) { // the time since midnight
            if constexpr (std::is_floating_point_v<rep>)
                construct_in(data,
                             D(static_cast<rep>(time_of_day_ticks_floating(source, num, den))));
            else
                construct_in(data, from_ticks(time_of_day_ticks(source, num, den)));
            return;
        }
        if (!PyFloat_Check(source)) { // a timedelta, or an int number of seconds: exactly
            if constexpr (std::is_floating_point_v<rep>) {
                if (is_timedelta(source)) {
                    construct_in(data,
                                 D(static_cast<rep>(timedelta_ticks_floating(source, num, den))));
                    return;
                }
            } else {
                construct_in(data, from_ticks(duration_ticks(source, num, den)));
                return;
            }
        }
        double const seconds =
            PyFloat_Check(source) ? compat::float_value(source) : compat::int_as_double(source);
        if (seconds == -1.0 && PyErr_Occurred())
            throw_error_already_set();
        if (!std::isfinite(seconds)) {
            PyErr_SetString(PyExc_ValueError, "a duration must be a finite number of seconds");
            throw_error_already_set();
        }
        construct_in(data, from_seconds(seconds));
    }
};

// A system-clock time point: a naive datetime in UTC; from a datetime (aware ones through their
// UTC offset, naive ones taken as UTC) or a date (its midnight).
template <class D> struct time_point_conversions {
    using time_point = std::chrono::time_point<std::chrono::system_clock, D>;
    using rep = typename D::rep;
    static_assert(std::is_integral_v<rep> && sizeof(rep) <= sizeof(long long),
                  "a system-clock time point converts when its duration counts in an integer "
                  "type of at most 64 bits");
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;
    static constexpr long long num = static_cast<long long>(D::period::num);
    static constexpr long long den = static_cast<long long>(D::period::den);
    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() { return compat::text_from_string("datetime.datetime"); }

    static PyObject *to_python(void const *p) {
        rep const count = static_cast<time_point const *>(p)->time_since_epoch().count();
        if constexpr (std::is_signed_v<rep>) {
            if (count < 0)
                return datetime_from_ticks(
                    {static_cast<unsigned long long>(-(count + 1)) + 1, true}, num, den);
        }
        return datetime_from_ticks({static_cast<unsigned long long>(count), false}, num, den);
    }
    static void *check(PyObject *source) { return is_date(source) ? source : nullptr; }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        tick_count const ticks = time_point_ticks(source, num, den);
        if constexpr (std::is_unsigned_v<rep>) {
            if (ticks.negative) {
                PyErr_SetString(PyExc_OverflowError,
                                "time point out of range of the C++ time point type");
                throw_error_already_set();
            }
        }
        construct_in(data, time_point(duration_conversions<D>::from_ticks(ticks)));
    }
};

// ---------------------------------------------------------------------------------------------
// function<R(A...)>.

// The reference a C++ function object holds to a Python callable. Shared, so copying the function
// object needs no GIL; the last copy releases the reference under the GIL, and not at all once
// the interpreter it came from has been finalised (the object is gone then, even when another
// interpreter runs now).
struct callable_reference {
    explicit callable_reference(PyObject *callable) noexcept
        : object(compat::new_ref(callable)), lifetime(interpreter_lifetime()) {}
    callable_reference(callable_reference const &) = delete;
    callable_reference &operator=(callable_reference const &) = delete;
    ~callable_reference() {
        if (!Py_IsInitialized())
            return;
        // The lifetime is read and the reference released under one taking of the GIL, and
        // none when the destroying thread holds it already.
        bool const held = compat::gil_state_check();
        PyGILState_STATE const state = held ? PyGILState_STATE() : PyGILState_Ensure();
        if (lifetime == 0 || lifetime == interpreter_lifetime())
            Py_DECREF(object);
        if (!held)
            PyGILState_Release(state);
    }
    PyObject *const object;
    unsigned long const lifetime;
};

// Holds the GIL for the scope; works from any thread.
class callback_gil {
public:
    callback_gil() noexcept
        : m_held(compat::gil_state_check()),
          m_foreign(!m_held && PyGILState_GetThisThreadState() == nullptr),
          m_state(m_held ? PyGILState_STATE() : PyGILState_Ensure()) {}
    callback_gil(callback_gil const &) = delete;
    callback_gil &operator=(callback_gil const &) = delete;
    ~callback_gil() {
        if (!m_held)
            PyGILState_Release(m_state);
    }
    // The pending Python error as a C++ exception. On a thread that Python did not start, the
    // error cannot outlive the thread state this guard creates, so it becomes a runtime_error
    // carrying the message; elsewhere, error_already_set.
    [[noreturn]] void raise() const {
        if (!m_foreign)
            throw_error_already_set();
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        owned text(value ? PyObject_Str(value) : nullptr);
        PyErr_Clear();
        char const *s = text.get() ? compat::text_as_utf8(text.get(), nullptr) : nullptr;
        std::string message =
            std::string("Python callback raised ") +
            (type ? compat::type_name(reinterpret_cast<PyTypeObject *>(type)) : "?") + ": " +
            (s ? s : "");
        PyErr_Clear();
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        throw std::runtime_error(message);
    }

private:
    bool m_held; // the GIL was held already: nothing to take or give back
    bool m_foreign;
    PyGILState_STATE m_state;
};

template <class R, class... A> struct python_callback {
    static_assert(!std::is_reference_v<R> && !std::is_pointer_v<R>,
                  "a function<R(A...)> made from a Python callable returns R by value: a "
                  "reference or pointer into the callable's result would dangle");
    static_assert(!holds_views_v<R>,
                  "a function<R(A...)> made from a Python callable cannot return string_view "
                  "(or a container of them): the text dies with the callable's result; return "
                  "std::string");
    std::shared_ptr<callable_reference> callable;

    R operator()(A... a) const {
        require_interpreter_lifetime(callable->lifetime);
        callback_gil gil;
        PyObject *args[sizeof...(A) + 1] = {nullptr, item_to_python<std::decay_t<A>>(a)...};
        bool converted = true;
        for (std::size_t i = 1; i <= sizeof...(A); ++i)
            converted = converted && args[i];
        PyObject *result = converted ? compat::vectorcall(callable->object, args + 1,
                                                          sizeof...(A) | compat::arguments_offset)
                                     : nullptr;
        for (std::size_t i = 1; i <= sizeof...(A); ++i)
            Py_XDECREF(args[i]);
        if (!result)
            gil.raise();
        owned held(result);
        if constexpr (!std::is_void_v<R>) {
            item_from_python<R> c(result);
            if (!c.convertible()) {
                owned expected(name_of<R>());
                compat::raise_format(PyExc_TypeError, "callback result: expected %U, got %s",
                                     expected.get() ? expected.get() : Py_None,
                                     compat::type_name(Py_TYPE(result)));
                gil.raise();
            }
            try {
                return R(c());
            } catch (error_already_set const &) {
                gil.raise();
            }
        }
    }
};

template <class F> struct function_conversions;
template <class R, class... A> struct function_conversions<std::function<R(A...)>> {
    using value = std::function<R(A...)>;
    using callback = python_callback<R, A...>;
    static constexpr bool to_python_enabled = true;
    static constexpr bool from_python_enabled = true;

    static PyTypeObject const *pytype() { return nullptr; }
    static PyObject *name() {
        PyObject *args[] = {name_of<std::decay_t<A>>()...};
        PyObject *parts[] = {sizeof...(A) == 0 ? compat::text_from_string("[]")
                                               : compose_name("", args, sizeof...(A), ", ", true),
                             name_of<R>()};
        return compose_name("Callable", parts, 2, ", ", true);
    }
    // A function made from a Python callable gives that callable back; any other becomes a
    // new Python function that calls a copy of it.
    static PyObject *to_python(void const *p) {
        value const &f = *static_cast<value const *>(p);
        if (!f)
            return compat::new_ref(Py_None);
        if (callback const *c = f.template target<callback>()) {
            if (c->callable->lifetime != 0 && c->callable->lifetime != interpreter_lifetime()) {
                PyErr_SetString(PyExc_RuntimeError, "this function's Python callable belongs to "
                                                    "an interpreter that was finalised");
                return nullptr;
            }
            return compat::new_ref(c->callable->object);
        }
        try {
            api::object wrapped = make_function([f](A... a) -> R { return f(a...); });
            return compat::new_ref(wrapped.ptr());
        } catch (error_already_set const &) {
            return nullptr;
        }
    }
    static void *check(PyObject *source) {
        return source == Py_None || PyCallable_Check(source) ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        if (source == Py_None)
            construct_in(data, value());
        else
            construct_in(data, value(callback{std::make_shared<callable_reference>(source)}));
    }
};

} // namespace quorl::python::converter::stl

#include <quorl/python/detail/stl_text.hpp>
#include <quorl/python/detail/stl_values.hpp>

namespace quorl::python::converter {

template <class T, class A> struct automatic_conversions<std::vector<T, A>> {
    static void ensure_registered() {
        // Items that cannot be copied cannot be copied into a list or out of one: such a vector
        // converts only as a bound class (bind_vector).
        if constexpr (std::is_copy_constructible_v<T>)
            stl::register_conversions<std::vector<T, A>,
                                      stl::sequence_conversions<std::vector<T, A>, false>>();
    }
};
template <class T, class A> struct automatic_conversions<std::deque<T, A>> {
    static void ensure_registered() {
        stl::register_conversions<std::deque<T, A>,
                                  stl::sequence_conversions<std::deque<T, A>, false>>();
    }
};
template <class T, class A> struct automatic_conversions<std::list<T, A>> {
    static void ensure_registered() {
        stl::register_conversions<std::list<T, A>,
                                  stl::sequence_conversions<std::list<T, A>, false>>();
    }
};
template <class T, class C, class A> struct automatic_conversions<std::set<T, C, A>> {
    // The true argument selects the set form, so to_python builds a Python set where the sequences
    // above build a list.
    static void ensure_registered() {
        stl::register_conversions<std::set<T, C, A>,
                                  stl::sequence_conversions<std::set<T, C, A>, true>>();
    }
};
template <class T, class H, class E, class A>
struct automatic_conversions<std::unordered_set<T, H, E, A>> {
    static void ensure_registered() {
        stl::register_conversions<
            std::unordered_set<T, H, E, A>,
            stl::sequence_conversions<std::unordered_set<T, H, E, A>, true>>();
    }
};
template <class K, class V, class C, class A> struct automatic_conversions<std::map<K, V, C, A>> {
    static void ensure_registered() {
        stl::register_conversions<std::map<K, V, C, A>,
                                  stl::map_conversions<std::map<K, V, C, A>>>();
    }
};
template <class K, class V, class H, class E, class A>
struct automatic_conversions<std::unordered_map<K, V, H, E, A>> {
    static void ensure_registered() {
        stl::register_conversions<std::unordered_map<K, V, H, E, A>,
                                  stl::map_conversions<std::unordered_map<K, V, H, E, A>>>();
    }
};
template <class A, class B> struct automatic_conversions<std::pair<A, B>> {
    // Shares tuple_conversions with std::tuple, so a pair goes to Python as a two-item tuple.
    static void ensure_registered() {
        stl::register_conversions<std::pair<A, B>, stl::tuple_conversions<std::pair<A, B>>>();
    }
};
template <class... E> struct automatic_conversions<std::tuple<E...>> {
    static void ensure_registered() {
        stl::register_conversions<std::tuple<E...>, stl::tuple_conversions<std::tuple<E...>>>();
    }
};
template <class T> struct automatic_conversions<std::optional<T>> {
    static void ensure_registered() {
        stl::register_conversions<std::optional<T>, stl::optional_conversions<std::optional<T>>>();
    }
};
template <class... A> struct automatic_conversions<std::variant<A...>> {
    static void ensure_registered() {
        stl::register_conversions<std::variant<A...>,
                                  stl::variant_conversions<std::variant<A...>>>();
    }
};
template <class R, class P> struct automatic_conversions<std::chrono::duration<R, P>> {
    // Each combination of tick type and period is a type of its own: milliseconds and seconds have
    // separate records but share the conversion code.
    static void ensure_registered() {
        stl::register_conversions<std::chrono::duration<R, P>,
                                  stl::duration_conversions<std::chrono::duration<R, P>>>();
    }
};
template <class D>
struct automatic_conversions<std::chrono::time_point<std::chrono::system_clock, D>> {
    static void ensure_registered() {
        stl::register_conversions<std::chrono::time_point<std::chrono::system_clock, D>,
                                  stl::time_point_conversions<D>>();
    }
};
template <class R, class... A> struct automatic_conversions<std::function<R(A...)>> {
    // One registration for each signature, and its result and argument types are converted by
    // their own records when the function is called.
    static void ensure_registered() {
        stl::register_conversions<std::function<R(A...)>,
                                  stl::function_conversions<std::function<R(A...)>>>();
    }
};
template <> struct automatic_conversions<std::string_view> {
    // A full specialisation, not a template; its member is defined inside the class and so is
    // implicitly inline, which lets several translation units include this header.
    static void ensure_registered() {
        stl::register_conversions<std::string_view, stl::string_view_conversions>();
    }
};
template <> struct automatic_conversions<std::filesystem::path> {
    static void ensure_registered() {
        stl::register_conversions<std::filesystem::path, stl::path_conversions>();
    }
};

} // namespace quorl::python::converter
