// handle<T>: an owning, possibly empty reference to a Python object, and the adoption tags.
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/errors.hpp>

#include <type_traits>

namespace quorl::python {

namespace detail {
// Tag types: declared, never defined. A pointer to one is a raw object pointer reinterpreted, and
// says how the receiving constructor adopts it.
template <class T> struct borrowed;   // the caller owns no reference: take one
template <class T> struct allow_null; // a new reference that may legitimately be null
struct new_reference_t;               // a new reference; null means the API call failed
struct new_non_null_reference_t;      // a new reference the caller guarantees is non-null
using borrowed_reference_t = borrowed<PyObject>;

template <class T> struct strip_tags { using type = T; };
template <class T> struct strip_tags<borrowed<T>> : strip_tags<T> {};
template <class T> struct strip_tags<allow_null<T>> : strip_tags<T> {};

template <class T> struct is_borrowed : std::false_type {};
template <class T> struct is_borrowed<borrowed<T>> : std::true_type {};
template <class T> struct is_borrowed<allow_null<T>> : is_borrowed<T> {};

template <class T> struct is_nullable : std::false_type {};
template <class T> struct is_nullable<allow_null<T>> : std::true_type {};
template <class T> struct is_nullable<borrowed<T>> : is_nullable<T> {};
} // namespace detail

// borrowed(p): adopt p by taking a new reference.
template <class T> inline detail::borrowed<T> *borrowed(T *p) {
    return reinterpret_cast<detail::borrowed<T> *>(p);
}
// allow_null(p): p may be null; the handle is then simply empty.
template <class T> inline detail::allow_null<T> *allow_null(T *p) {
    return reinterpret_cast<detail::allow_null<T> *>(p);
}

// Returns p, or throws error_already_set when it is null (the Python error is already set).
template <class T> inline T *expect_non_null(T *p) {
    if (!p)
        throw_error_already_set();
    return p;
}

template <class T = PyObject> class handle {
    static_assert(std::is_standard_layout_v<T>, "handle<T>: T must be a Python object structure");

public:
    using element_type = T;

    constexpr handle() noexcept = default;

    // A new reference from the C API; null means the call failed.
    explicit handle(T *p) : m_p(expect_non_null(p)) {}

    // Any combination of the tags: borrowed(p), allow_null(p), borrowed(allow_null(p)).
    template <class Tagged, class = std::enable_if_t<
                                std::is_same_v<typename detail::strip_tags<Tagged>::type, T> &&
                                !std::is_same_v<Tagged, T>>>
    explicit handle(Tagged *tagged) {
        T *p = reinterpret_cast<T *>(tagged);
        if constexpr (!detail::is_nullable<Tagged>::value)
            expect_non_null(p);
        if constexpr (detail::is_borrowed<Tagged>::value)
            Py_XINCREF(reinterpret_cast<PyObject *>(p));
        m_p = p;
    }

    handle(handle const &other) noexcept : m_p(other.m_p) { Py_XINCREF(as_object(m_p)); }
    handle(handle &&other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }

    // A handle to a structure that begins with the object header is also a handle<PyObject>.
    template <class U,
              class = std::enable_if_t<!std::is_same_v<U, T> && std::is_same_v<T, PyObject>>>
    handle(handle<U> const &other) noexcept : m_p(reinterpret_cast<T *>(other.get())) {
        Py_XINCREF(as_object(m_p));
    }

    handle &operator=(handle const &other) noexcept {
        // Take the new reference first: assigning from a handle that only the old referent keeps
        // alive, and self-assignment, stay safe.
        Py_XINCREF(as_object(other.m_p));
        T *old = m_p;
        m_p = other.m_p;
        Py_XDECREF(as_object(old));
        return *this;
    }
    handle &operator=(handle &&other) noexcept {
        if (this != &other) {
            T *old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            Py_XDECREF(as_object(old));
        }
        return *this;
    }

    ~handle() { Py_XDECREF(as_object(m_p)); }

    T *get() const noexcept { return m_p; }
    T *operator->() const noexcept { return m_p; }
    T &operator*() const noexcept { return *m_p; }

    // Hands the reference to the caller and empties the handle.
    T *release() noexcept {
        T *p = m_p;
        m_p = nullptr;
        return p;
    }
    void reset() noexcept {
        T *old = m_p;
        m_p = nullptr;
        Py_XDECREF(as_object(old));
    }

    bool operator!() const noexcept { return m_p == nullptr; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    static PyObject *as_object(T *p) noexcept { return reinterpret_cast<PyObject *>(p); }
    T *m_p = nullptr;
};

static_assert(sizeof(handle<>) == sizeof(PyObject *), "handle<> is exactly one pointer wide");

} // namespace quorl::python
