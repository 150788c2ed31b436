// api::object: an owning, never-null reference with attribute, item, slice and call syntax.
#pragma once

#include <quorl/python/converter/to_python_new_reference.hpp>
#include <quorl/python/handle.hpp>

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorl::python {

namespace api {
class object;
template <class Policies> class proxy;
struct attribute_policies;
struct object_attribute_policies;
struct item_policies;
struct slice_policies;
} // namespace api

namespace detail {
class args_proxy;
class kwds_proxy;

template <class T> struct is_proxy : std::false_type {};
template <class P> struct is_proxy<api::proxy<P>> : std::true_type {};

// How an argument of a call from C++ takes part in the call, in Python's order: plain positional
// values, `*iterable` (args_proxy), `name=value` (arg), `**mapping` (kwds_proxy). Specialised
// beside each of those types.
enum class call_part { positional, unpacked_positional, keyword, unpacked_keywords };
template <class T>
struct call_part_of : std::integral_constant<call_part, call_part::positional> {};
template <class... A>
inline constexpr bool
    has_call_syntax_v = ((call_part_of<std::decay_t<A>>::value != call_part::positional) || ...);
// Calls with keywords or unpacking (defined in proxy.hpp).
template <class... A> api::object call_with_syntax(api::object const &callable, A const &...args);
} // namespace detail

// True for api::object and every value class derived from it (str, list, ...).
template <class T>
inline constexpr bool is_object_v =
    std::is_base_of_v<api::object, std::remove_cv_t<std::remove_reference_t<T>>>;
// True for what behaves like an object in expressions: objects and proxies.
template <class T>
inline constexpr bool is_object_like_v =
    is_object_v<T> || detail::is_proxy<std::remove_cv_t<std::remove_reference_t<T>>>::value;

namespace api {

class object {
public:
    // None.
    object() noexcept : m_ptr(Py_None) { Py_INCREF(m_ptr); }

    // Shares the handle's referent; an empty handle (which follows a failed call) throws.
    QUORL_PYTHON_DECL object(handle<> const &h);

    explicit object(detail::borrowed_reference_t *p)
        : m_ptr(expect_non_null(reinterpret_cast<PyObject *>(p))) {
        Py_INCREF(m_ptr);
    }
    explicit object(detail::new_reference_t *p)
        : m_ptr(expect_non_null(reinterpret_cast<PyObject *>(p))) {}
    explicit object(detail::new_non_null_reference_t *p) noexcept
        : m_ptr(reinterpret_cast<PyObject *>(p)) {}

    // Converts a C++ value to a new Python object.
    template <class T, class = std::enable_if_t<!is_object_like_v<T> &&
                                                !std::is_pointer_v<std::decay_t<T>>>>
    explicit object(T const &value)
        : m_ptr(expect_non_null(converter::to_python_new_reference(value))) {}
    explicit object(char const *text)
        : m_ptr(expect_non_null(converter::to_python_new_reference(text))) {}

    // A proxy reads its target when converted.
    template <class P> object(proxy<P> const &p) : object(p.get()) {}

    object(object const &other) noexcept : m_ptr(other.m_ptr) { Py_INCREF(m_ptr); }
    object(object &&other) noexcept : m_ptr(other.m_ptr) {
        // The moved-from object refers to None: an object is never null.
        other.m_ptr = Py_None;
        Py_INCREF(Py_None);
    }
    object &operator=(object const &other) noexcept {
        Py_INCREF(other.m_ptr);
        PyObject *old = m_ptr;
        m_ptr = other.m_ptr;
        Py_DECREF(old);
        return *this;
    }
    object &operator=(object &&other) noexcept {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    ~object() { Py_DECREF(m_ptr); }

    PyObject *ptr() const noexcept { return m_ptr; }

    // Attribute, item and slice proxies.
    proxy<attribute_policies> attr(char const *name) const;
    proxy<object_attribute_policies> attr(object const &name) const;
    template <class K> proxy<item_policies> operator[](K const &key) const;
    template <class B, class E> proxy<slice_policies> slice(B const &begin, E const &end) const;

    // Calls the object with any number of arguments converted to Python objects. Keywords and
    // unpacking follow Python's syntax and rules: f(1, arg("x") = 2), f(*args), f(**kwargs),
    // f(1, *args, arg("x") = 2, **kwargs); a keyword given twice raises TypeError.
    template <class... A> object operator()(A const &...args) const;
    // Calls with unpacked positional and keyword arguments: f(*args_tuple, **kwargs_dict).
    object operator()(detail::args_proxy const &args) const;
    object operator()(detail::args_proxy const &args, detail::kwds_proxy const &kwds) const;

    // *obj and **obj for unpacked calls.
    detail::args_proxy operator*() const;

    // Truth test (PyObject_IsTrue); a raising __bool__ throws error_already_set.
    explicit operator bool() const {
        int r = PyObject_IsTrue(m_ptr);
        if (r < 0)
            throw_error_already_set();
        return r > 0;
    }
    bool operator!() const { return !static_cast<bool>(*this); }

    bool is_none() const noexcept { return m_ptr == Py_None; }

    // `x in self`: PySequence_Contains; an error in __contains__ throws error_already_set.
    template <class T> bool contains(T const &x) const;

protected:
    // For derived value classes that have checked the referent themselves.
    struct adopt_t {};
    object(adopt_t, PyObject *new_reference) noexcept : m_ptr(new_reference) {}

private:
    PyObject *m_ptr;
};

static_assert(sizeof(object) == sizeof(PyObject *), "api::object is exactly one pointer wide");

} // namespace api

using api::object;

namespace detail {

// Makes an api::object of anything usable in an expression: objects, proxies and C++ values.
template <class T> inline api::object as_object(T const &x) {
    if constexpr (is_object_v<T>)
        return static_cast<api::object const &>(x);
    else
        return api::object(x);
}

// An argument of a call from C++ into Python, as a raw pointer for a varargs call: objects pass
// their own pointer; other values hold a temporary new reference released after the call.
template <class T, class = void> class call_argument {
public:
    explicit call_argument(T const &value) : m_ref(converter::to_python_new_reference(value)) {}
    PyObject *get() const noexcept { return m_ref.get(); }

private:
    handle<> m_ref;
};
template <class T> class call_argument<T, std::enable_if_t<is_object_v<T>>> {
public:
    explicit call_argument(T const &value) noexcept : m_ptr(value.ptr()) {}
    PyObject *get() const noexcept { return m_ptr; }

private:
    PyObject *m_ptr;
};
template <class T> class call_argument<T, std::enable_if_t<is_proxy<T>::value>> {
public:
    explicit call_argument(T const &value) : m_value(value) {}
    PyObject *get() const noexcept { return m_value.ptr(); }

private:
    api::object m_value;
};

// "(" then one O per argument then ")": the parentheses make the arguments a tuple even for one.
template <std::size_t N> struct call_format {
    static constexpr std::array<char, N + 3> make() {
        std::array<char, N + 3> f{};
        f[0] = '(';
        for (std::size_t i = 0; i < N; ++i)
            f[i + 1] = 'O';
        f[N + 1] = ')';
        f[N + 2] = '\0';
        return f;
    }
    static constexpr std::array<char, N + 3> text = make();
};

template <class... A>
inline PyObject *call_object_new_reference(PyObject *callable, A const &...args) {
    // Each converted argument is checked before the call; a failed one throws with its error set.
    std::tuple<call_argument<A>...> converted{call_argument<A>(args)...};
    bool ok = std::apply([](auto const &...c) { return (true && ... && (c.get() != nullptr)); },
                         converted);
    if (!ok)
        throw_error_already_set();
    return std::apply(
        [callable](auto const &...c) {
            return compat::call_function(callable, call_format<sizeof...(A)>::text.data(),
                                         c.get()...);
        },
        converted);
}

} // namespace detail

namespace api {

template <class... A> inline object object::operator()(A const &...args) const {
    if constexpr (detail::has_call_syntax_v<A...>)
        return detail::call_with_syntax(*this, args...);
    else
        return object(reinterpret_cast<detail::new_reference_t *>(
            detail::call_object_new_reference(m_ptr, args...)));
}

// PySequence_Contains(container, item) as a bool; -1 throws error_already_set.
QUORL_PYTHON_DECL bool contains(object const &container, object const &item);

template <class T> inline bool object::contains(T const &x) const {
    if constexpr (is_object_v<T>)
        return api::contains(*this, x);
    else
        return api::contains(*this, detail::as_object(x));
}

} // namespace api

// len(obj): PyObject_Size; a Python error afterwards throws error_already_set.
QUORL_PYTHON_DECL Py_ssize_t len(api::object const &obj);

} // namespace quorl::python
