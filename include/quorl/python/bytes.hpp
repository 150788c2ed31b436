// bytes, bytearray and memoryview: value classes over Python's binary data types. On Python 2,
// bytes is str (the same type), as there.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorl::python {

namespace detail {

// True for the C++ text types the binary wrappers take as raw bytes rather than as a Python str.
template <class T>
inline constexpr bool is_byte_text_v = std::is_convertible_v<T const &, std::string_view>;

class QUORL_PYTHON_DECL bytes_base : public api::object {
public:
    // The bytes (a NUL follows them), valid while the object lives; TypeError for a non-bytes
    // referent.
    char const *data() const;
    Py_ssize_t size() const;
    std::string_view view() const { return {data(), static_cast<std::size_t>(size())}; }
    std::string string() const { return std::string(view()); }

    bytes_base(bytes_base const &) = default;
    bytes_base(bytes_base &&) = default;
    bytes_base &operator=(bytes_base const &) = default;
    bytes_base &operator=(bytes_base &&) = default;
    ~bytes_base() = default;

protected:
    bytes_base(char const *data, Py_ssize_t size);  // a copy of [data, data + size)
    explicit bytes_base(api::object const &source); // bytes(source)
    explicit bytes_base(borrowed_reference_t *p) : api::object(p) {}
    explicit bytes_base(new_reference_t *p) : api::object(p) {}
    explicit bytes_base(new_non_null_reference_t *p) : api::object(p) {}
};

class QUORL_PYTHON_DECL bytearray_base : public api::object {
public:
    // The bytes, writable, valid until the next resize; TypeError for a non-bytearray referent.
    char *data() const;
    Py_ssize_t size() const;
    std::string_view view() const { return {data(), static_cast<std::size_t>(size())}; }
    std::string string() const { return std::string(view()); }
    // New bytes are zero; a view exported by a memoryview makes resizing a BufferError.
    void resize(Py_ssize_t n);

    bytearray_base(bytearray_base const &) = default;
    bytearray_base(bytearray_base &&) = default;
    bytearray_base &operator=(bytearray_base const &) = default;
    bytearray_base &operator=(bytearray_base &&) = default;
    ~bytearray_base() = default;

protected:
    bytearray_base(char const *data, Py_ssize_t size);
    explicit bytearray_base(api::object const &source); // bytearray(source)
    explicit bytearray_base(borrowed_reference_t *p) : api::object(p) {}
    explicit bytearray_base(new_reference_t *p) : api::object(p) {}
    explicit bytearray_base(new_non_null_reference_t *p) : api::object(p) {}
};

// Whether Python may write memory that a memoryview shows.
enum class memory_access { read_only, writable };

class QUORL_PYTHON_DECL memoryview_base : public api::object {
public:
    // The view's length in bytes and whether it refuses writes; a released view raises
    // ValueError.
    Py_ssize_t nbytes() const;
    bool readonly() const;

    memoryview_base(memoryview_base const &) = default;
    memoryview_base(memoryview_base &&) = default;
    memoryview_base &operator=(memoryview_base const &) = default;
    memoryview_base &operator=(memoryview_base &&) = default;
    ~memoryview_base() = default;

protected:
    explicit memoryview_base(api::object const &exporter); // memoryview(exporter)
    explicit memoryview_base(borrowed_reference_t *p) : api::object(p) {}
    explicit memoryview_base(new_reference_t *p) : api::object(p) {}
    explicit memoryview_base(new_non_null_reference_t *p) : api::object(p) {}

    // A view of C++ memory, one byte per item.
    static new_reference_t *view_memory(void *data, Py_ssize_t size, memory_access access);
};

} // namespace detail

class bytes : public detail::bytes_base {
public:
    // b"".
    bytes() : bytes_base(nullptr, 0) {}
    // The bytes as they are (embedded NULs included): bytes("abc"), bytes(std::string(...)).
    bytes(char const *data, Py_ssize_t size) : bytes_base(data, size) {}
    explicit bytes(std::string_view data)
        : bytes_base(data.data(), static_cast<Py_ssize_t>(data.size())) {}
    // bytes(x) in Python for any other value: a buffer, an iterable of integers in 0..255, or a
    // count of zero bytes; a str is refused (TypeError) on Python 3, which needs an encoding.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<bytes, T> &&
                                                !detail::is_byte_text_v<T>>>
    explicit bytes(T const &source) : bytes_base(detail::object_arg(source)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit bytes(detail::borrowed_reference_t *p) : bytes_base(p) {}
    explicit bytes(detail::new_reference_t *p) : bytes_base(p) {}
    explicit bytes(detail::new_non_null_reference_t *p) : bytes_base(p) {}
};

class bytearray : public detail::bytearray_base {
public:
    bytearray() : bytearray_base(nullptr, 0) {}
    bytearray(char const *data, Py_ssize_t size) : bytearray_base(data, size) {}
    explicit bytearray(std::string_view data)
        : bytearray_base(data.data(), static_cast<Py_ssize_t>(data.size())) {}
    // bytearray(x) in Python for any other value, as bytes(x).
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<bytearray, T> &&
                                                !detail::is_byte_text_v<T>>>
    explicit bytearray(T const &source) : bytearray_base(detail::object_arg(source)) {}

    explicit bytearray(detail::borrowed_reference_t *p) : bytearray_base(p) {}
    explicit bytearray(detail::new_reference_t *p) : bytearray_base(p) {}
    explicit bytearray(detail::new_non_null_reference_t *p) : bytearray_base(p) {}
};

class memoryview : public detail::memoryview_base {
public:
    // memoryview(x) in Python: a view of any object exporting a buffer (TypeError otherwise).
    explicit memoryview(api::object const &exporter) : memoryview_base(exporter) {}

    // A view of C++ memory, which must outlive every use of the view: read-only for const
    // memory, writable otherwise. Python sees unsigned bytes (format "B").
    static memoryview from_memory(void const *data, Py_ssize_t size) {
        return memoryview(
            view_memory(const_cast<void *>(data), size, detail::memory_access::read_only));
    }
    static memoryview from_memory(void *data, Py_ssize_t size) {
        return memoryview(view_memory(data, size, detail::memory_access::writable));
    }

    explicit memoryview(detail::borrowed_reference_t *p) : memoryview_base(p) {}
    explicit memoryview(detail::new_reference_t *p) : memoryview_base(p) {}
    explicit memoryview(detail::new_non_null_reference_t *p) : memoryview_base(p) {}
};

namespace converter {
template <>
struct object_manager_traits<bytes> : pytype_object_manager_traits<&PyBytes_Type, bytes> {};
template <>
struct object_manager_traits<bytearray>
    : pytype_object_manager_traits<&PyByteArray_Type, bytearray> {};
template <>
struct object_manager_traits<memoryview>
    : pytype_object_manager_traits<&PyMemoryView_Type, memoryview> {};
} // namespace converter

} // namespace quorl::python
