// Untyped arrays for generic array code: buffer (any object with the buffer protocol, asked for a
// buffer_info) and array (its dtype, shape, strides and memory, or a new array made in C++).
//
//   def("describe", [](array a) { return a.format() + " " + std::to_string(a.ndim()); });
//   def("zeros", [](std::size_t n) { return array(item_type::of<double>(), {n}); });
//
// Opt-in, as quorl/python/buffer.hpp is; NumPy is never needed to build.
#pragma once

#include <quorl/python/buffer.hpp>
#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/object.hpp>

#include <string>

namespace quorl::python {

// The items of an array: their struct-module format and size in bytes.
struct item_type {
    std::string format;
    Py_ssize_t itemsize = 0;

    template <class T> static item_type of() {
        return {format_descriptor<T>::value, static_cast<Py_ssize_t>(sizeof(T))};
    }
};

// What Python sees of a new array: a NumPy array whenever NumPy imports (a memoryview otherwise),
// or a memoryview in any case, for callers that must not depend on NumPy.
enum class array_kind { numpy_when_available, memoryview };

namespace detail {
// The description of a buffer of `source` requested with `flags` (PyBUF_* values), holding the
// acquired view. Throws error_already_set with the exporter's error (BufferError, TypeError).
QUORL_PYTHON_DECL buffer_info request_buffer(PyObject *source, int flags);

// A new NumPy array or memoryview: over `data` kept valid by `owner` (which may be null), or over
// new zeroed memory it owns when `data` is null. Strides in bytes, empty for C order.
QUORL_PYTHON_DECL new_reference_t *new_array(item_type const &type,
                                             std::vector<Py_ssize_t> const &shape,
                                             std::vector<Py_ssize_t> const &strides, void *data,
                                             bool readonly, PyObject *owner, array_kind kind);

// NumPy's flags.owndata for a NumPy array; for other exporters, whether the object exports its
// own memory (bytes, bytearray, array.array) rather than another's (memoryview).
QUORL_PYTHON_DECL bool owns_data(PyObject *source, buffer_info const &info);

// Whether `source` exports a buffer.
QUORL_PYTHON_DECL bool has_buffer(PyObject *source) noexcept;
// TypeError naming the type of `source`, which exports no buffer.
[[noreturn]] QUORL_PYTHON_DECL void raise_not_a_buffer(PyObject *source);
// ValueError: `source` is read-only.
[[noreturn]] QUORL_PYTHON_DECL void raise_read_only(PyObject *source);
} // namespace detail

// Any object with the buffer protocol: NumPy arrays, memoryview, bytes, bytearray, array.array,
// instances of classes with def_buffer.
class buffer : public api::object {
public:
    // TypeError when `source` exports no buffer.
    explicit buffer(api::object const &source) : api::object(checked(source)) {}

    // The buffer's description with the fields `flags` asks for (PyBUF_RECORDS_RO by default:
    // format, shape and strides; add PyBUF_WRITABLE to refuse read-only memory). The view is
    // held, and the memory stays put, while the description or a copy of it lives.
    buffer_info request(int flags = PyBUF_RECORDS_RO) const {
        return detail::request_buffer(ptr(), flags);
    }
    // request(PyBUF_RECORDS): BufferError for read-only memory.
    buffer_info request_writable() const { return request(PyBUF_RECORDS); }

    explicit buffer(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit buffer(detail::new_reference_t *p) : api::object(p) {}

private:
    static api::object const &checked(api::object const &source) {
        if (!detail::has_buffer(source.ptr()))
            detail::raise_not_a_buffer(source.ptr());
        return source;
    }
};

// An array of any item type: a buffer whose description is taken once, when the wrapper is made,
// and held while the wrapper (or a copy) lives, so data() stays valid and the exporter keeps its
// memory in place (a bytearray refuses to resize meanwhile).
class array : public buffer {
public:
    // Any object with the buffer protocol; TypeError otherwise.
    explicit array(api::object const &source) : buffer(source) { describe(); }

    // A new array of zeroed memory it owns, in C order or with the strides (in bytes) given.
    array(item_type const &type, index_list shape, index_list byte_strides = {},
          array_kind kind = array_kind::numpy_when_available)
        : buffer(detail::new_array(type, shape.values(), byte_strides.values(), nullptr, false,
                                   nullptr, kind)) {
        describe();
    }
    // A new array over `data`, which `owner` keeps valid (None for memory that outlives every
    // view); const memory is read-only.
    array(item_type const &type, index_list shape, index_list byte_strides, void *data,
          api::object const &owner, array_kind kind = array_kind::numpy_when_available)
        : buffer(detail::new_array(type, shape.values(), byte_strides.values(), data, false,
                                   owner.is_none() ? nullptr : owner.ptr(), kind)) {
        describe();
    }
    array(item_type const &type, index_list shape, index_list byte_strides, void const *data,
          api::object const &owner, array_kind kind = array_kind::numpy_when_available)
        : buffer(detail::new_array(type, shape.values(), byte_strides.values(),
                                   const_cast<void *>(data), true,
                                   owner.is_none() ? nullptr : owner.ptr(), kind)) {
        describe();
    }

    explicit array(detail::borrowed_reference_t *p) : buffer(p) { describe(); }

    Py_ssize_t ndim() const noexcept { return m_info.ndim; }
    Py_ssize_t shape(Py_ssize_t axis) const { return m_info.shape.at(checked_axis(axis)); }
    // In bytes.
    Py_ssize_t strides(Py_ssize_t axis) const { return m_info.strides.at(checked_axis(axis)); }
    Py_ssize_t itemsize() const noexcept { return m_info.itemsize; }
    Py_ssize_t size() const noexcept {
        Py_ssize_t n = 1;
        for (Py_ssize_t extent : m_info.shape)
            n *= extent;
        return n;
    }
    Py_ssize_t nbytes() const noexcept { return size() * m_info.itemsize; }
    std::string const &format() const noexcept { return m_info.format; }
    bool readonly() const noexcept { return m_info.readonly; }
    template <class T> bool item_type_is_equivalent_to() const noexcept {
        return m_info.item_type_is_equivalent_to<T>();
    }
    // The NumPy dtype of a NumPy array (or of any object with a dtype attribute); the struct
    // format as a str for other buffers.
    api::object dtype() const {
        if (PyObject_HasAttrString(ptr(), "dtype"))
            return api::object(attr("dtype"));
        return api::object(m_info.format);
    }
    // Whether the array owns its memory rather than viewing another object's (NumPy's
    // flags.owndata for NumPy arrays).
    bool owndata() const { return detail::owns_data(ptr(), m_info); }

    // The first item; mutable_data() refuses (ValueError) a read-only array.
    void const *data() const noexcept { return m_info.ptr; }
    void *mutable_data() const {
        if (m_info.readonly)
            detail::raise_read_only(ptr());
        return m_info.ptr;
    }
    // The description held, as request() would give it.
    buffer_info const &info() const noexcept { return m_info; }

private:
    void describe() { m_info = request(PyBUF_RECORDS_RO); }
    std::size_t checked_axis(Py_ssize_t axis) const {
        if (axis < 0 || axis >= m_info.ndim)
            throw std::out_of_range("array axis " + std::to_string(axis) + " out of range for " +
                                    std::to_string(m_info.ndim) + " dimensions");
        return static_cast<std::size_t>(axis);
    }

    buffer_info m_info;
};

namespace converter {
// Parameters of type buffer and array take any object with the buffer protocol.
template <> struct object_manager_traits<buffer> {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *source) noexcept { return python::detail::has_buffer(source); }
    static buffer borrow(PyObject *source) { return buffer(python::borrowed(source)); }
    static PyTypeObject const *get_pytype() noexcept { return nullptr; }
};
template <> struct object_manager_traits<array> {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *source) noexcept { return python::detail::has_buffer(source); }
    static array borrow(PyObject *source) { return array(python::borrowed(source)); }
    static PyTypeObject const *get_pytype() noexcept { return nullptr; }
};
} // namespace converter

} // namespace quorl::python
