// The buffer protocol both ways: C++ memory exported to Python without copies (class_::def_buffer
// with a buffer_info), and typed views of any buffer (NumPy arrays, memoryview, array.array,
// bytes) taken as ndarray<T> parameters and returned as NumPy arrays or memoryviews.
//
//   class_<Matrix>("Matrix", init<int, int>())
//       .def_buffer([](Matrix &m) { return buffer_info(m.data(), {m.rows(), m.cols()}); });
//   def("total", [](ndarray<double const, ndim<1>> a) { ... a(i) ... });
//   def("ramp", [](std::size_t n) { std::vector<double> v(n); ...; return
//   ndarray<double>(std::move(v)); });
//
// Opt-in: quorl/python.hpp does not include this header. NumPy is never needed to build; results
// are NumPy arrays when NumPy can be imported at run time, memoryviews otherwise.
#pragma once

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/object_core.hpp>
#include <quorl/python/type_id.hpp>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quorl::python {

// The struct-module format character(s) of an element type T, as the buffer protocol names it.
template <class T, class = void> struct format_descriptor {
    static_assert(sizeof(T) == 0, "no buffer format is known for this element type: use a "
                                  "built-in arithmetic type, bool or std::complex<float/double>");
};
#define QUORL_PYTHON_FORMAT(type, text)                                                           \
    template <> struct format_descriptor<type> { static constexpr char const *value = text; };
QUORL_PYTHON_FORMAT(bool, "?")
QUORL_PYTHON_FORMAT(char, "c")
QUORL_PYTHON_FORMAT(signed char, "b")
QUORL_PYTHON_FORMAT(unsigned char, "B")
QUORL_PYTHON_FORMAT(short, "h")
QUORL_PYTHON_FORMAT(unsigned short, "H")
QUORL_PYTHON_FORMAT(int, "i")
QUORL_PYTHON_FORMAT(unsigned int, "I")
QUORL_PYTHON_FORMAT(long, "l")
QUORL_PYTHON_FORMAT(unsigned long, "L")
QUORL_PYTHON_FORMAT(long long, "q")
QUORL_PYTHON_FORMAT(unsigned long long, "Q")
QUORL_PYTHON_FORMAT(float, "f")
QUORL_PYTHON_FORMAT(double, "d")
QUORL_PYTHON_FORMAT(long double, "g")
QUORL_PYTHON_FORMAT(std::complex<float>, "Zf")
QUORL_PYTHON_FORMAT(std::complex<double>, "Zd")
#undef QUORL_PYTHON_FORMAT
template <class T> struct format_descriptor<T const> : format_descriptor<T> {};

// Extents or strides: a braced list of integers of one type ({rows, cols} with int or std::size_t
// values alike) or a std::vector of integers.
class index_list {
public:
    index_list() = default;
    template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
    index_list(std::initializer_list<I> values) : m_values(values.begin(), values.end()) {}
    template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
    index_list(std::vector<I> const &values) : m_values(values.begin(), values.end()) {}

    std::vector<Py_ssize_t> const &values() const noexcept { return m_values; }
    std::vector<Py_ssize_t> take() noexcept { return std::move(m_values); }

private:
    std::vector<Py_ssize_t> m_values;
};

namespace detail {
// a * b, or the limit of its sign where the product does not fit: a layout holding such a value
// is refused as overflowing when it is exported.
inline Py_ssize_t saturated_product(Py_ssize_t a, Py_ssize_t b) noexcept {
    Py_ssize_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? PY_SSIZE_T_MIN : PY_SSIZE_T_MAX;
}
// Whether items of struct format `given` (of `given_itemsize` bytes) are items of the C++ type of
// format `expected` and size `expected_size`: same kind, same size, native byte order ('l' and
// 'q' of one width alike).
QUORL_PYTHON_DECL bool format_equivalent(char const *expected, Py_ssize_t expected_size,
                                         char const *given, Py_ssize_t given_itemsize) noexcept;
} // namespace detail

// A description of a block of memory for the buffer protocol: start, item size, struct format,
// shape and strides (in bytes, one per dimension), and whether it may be written through.
struct buffer_info {
    void *ptr = nullptr;
    Py_ssize_t itemsize = 0;
    std::string format;
    Py_ssize_t ndim = 0;
    std::vector<Py_ssize_t> shape;
    std::vector<Py_ssize_t> strides;
    bool readonly = false;
    // For a description made by buffer::request: the view acquired from the exporter, released
    // (with the GIL taken) when the last copy of this description goes. The memory stays valid
    // and in place while it is held.
    std::shared_ptr<void> view;

    buffer_info() = default;

    // Whether the items are of C++ type T (by kind, size and byte order, as parameters check).
    template <class T> bool item_type_is_equivalent_to() const noexcept {
        return detail::format_equivalent(format_descriptor<T>::value, sizeof(T), format.c_str(),
                                         itemsize);
    }

    // Everything spelled out; strides in bytes.
    buffer_info(void *data, Py_ssize_t item_size, std::string item_format, index_list dims,
                index_list byte_strides, bool read_only = false)
        : ptr(data), itemsize(item_size), format(std::move(item_format)),
          ndim(static_cast<Py_ssize_t>(dims.values().size())), shape(dims.take()),
          strides(byte_strides.take()), readonly(read_only) {}

    // Elements of type T in C order (row-major) with the given shape. A pointer to const is a
    // read-only buffer.
    template <class T>
    buffer_info(T *data, index_list dims)
        : buffer_info(const_cast<std::remove_const_t<T> *>(data), sizeof(T),
                      format_descriptor<T>::value, dims.values(),
                      c_strides(dims.values(), sizeof(T)), std::is_const_v<T>) {}

    // Elements of type T with the given shape and strides counted in elements.
    template <class T>
    buffer_info(T *data, index_list dims, index_list element_strides)
        : buffer_info(const_cast<std::remove_const_t<T> *>(data), sizeof(T),
                      format_descriptor<T>::value, std::move(dims),
                      scaled(element_strides.take(), sizeof(T)), std::is_const_v<T>) {}

    // `count` elements of type T, one dimension.
    template <class T>
    buffer_info(T *data, std::size_t count) : buffer_info(data, index_list{count}) {}

    static std::vector<Py_ssize_t> c_strides(std::vector<Py_ssize_t> const &dims,
                                             Py_ssize_t item_size) {
        std::vector<Py_ssize_t> s(dims.size());
        Py_ssize_t step = item_size;
        for (std::size_t i = dims.size(); i-- > 0;) {
            s[i] = step;
            step = detail::saturated_product(step, dims[i]);
        }
        return s;
    }

private:
    static std::vector<Py_ssize_t> scaled(std::vector<Py_ssize_t> s, Py_ssize_t item_size) {
        for (Py_ssize_t &x : s)
            x = detail::saturated_product(x, item_size);
        return s;
    }
};

// ndarray options (any order): ndim<N>, shape<D...> (with `any` for a free extent), c_contiguous,
// f_contiguous. Writability is the element type's: ndarray<double> needs a writable buffer,
// ndarray<double const> takes read-only ones too.
inline constexpr Py_ssize_t any = -1;
template <std::size_t N> struct ndim {};
template <Py_ssize_t... D> struct shape {};
struct c_contiguous {};
struct f_contiguous {};
// Takes arrays that do not fit as they are, converted by NumPy into a temporary for the call
// (another dtype of the same kind or a safe cast, other strides): a copy per call, tried only
// after every overload refused the arguments as they are. Only for read-only element types.
struct convert {};
// Results are memoryviews even when NumPy imports (for callers that must not depend on NumPy).
struct as_memoryview {};
// Results are the memory itself: an object with the buffer protocol and DLPack's __dlpack__ and
// __dlpack_device__, for numpy.from_dlpack and other array libraries, NumPy or not.
struct as_dlpack {};

namespace detail {

// What an array parameter requires of a buffer. The runtime compares formats by kind and size,
// so 'l' and 'q' of the same width both match a 64-bit integer.
struct array_requirements {
    char const *format; // format_descriptor<T>::value
    Py_ssize_t itemsize;
    Py_ssize_t alignment;
    Py_ssize_t ndim;           // -1: any number of dimensions
    Py_ssize_t const *extents; // ndim entries, `any` for free ones; null when none fixed
    char order;                // 'C', 'F' or 0 for any strides
    bool writable;
    bool convert; // a converted copy is taken when the array does not fit as it is
};

// Acquires a buffer of `source` that meets `r` into `view`. False, with the view released and no
// error pending, when the object has no buffer or its buffer does not fit; false with an error
// pending only for errors that are not refusals (KeyboardInterrupt and the like). Never throws.
QUORL_PYTHON_DECL bool acquire_array(PyObject *source, array_requirements const &r,
                                     Py_buffer &view) noexcept;

// For a converting parameter, once every overload refused the arguments as they are: acquires a
// buffer of a NumPy copy of `source` that meets `r` (same-kind casts, any layout). Results as for
// acquire_array; false outside that second pass, without NumPy or for other objects.
QUORL_PYTHON_DECL bool acquire_converted_array(PyObject *source, array_requirements const &r,
                                               Py_buffer &view) noexcept;

// Called once per converting parameter type, after the type was named: overload dispatch makes
// its second, converting, pass only for functions with a parameter of a declared type.
QUORL_PYTHON_DECL void declare_array_conversion(std::type_info const &parameter);
// The same for a parameter type not given: every refused call then makes the second pass.
QUORL_PYTHON_DECL void declare_array_conversion() noexcept;

// Ends the converting pass on this thread once an overload's arguments are all converted: the
// C++ function then runs, and calls it makes resolve their overloads from the first pass.
QUORL_PYTHON_DECL void leave_array_conversion_pass() noexcept;

// Names the array parameter type `type` in signatures by what it takes: its C++ name followed by
// "[format 'd', ndim 2, C-contiguous, writable]". Run by static initialisation.
QUORL_PYTHON_DECL void name_array_type(std::type_info const &type, array_requirements const &r);

// A new memory owner (the object NumPy arrays and memoryviews made here refer to) taking over
// an acquired view: the view is released when the owner dies. With `readonly` the owner exports
// the memory read-only whatever the view allows. Throws error_already_set (the view is released
// then too).
QUORL_PYTHON_DECL PyObject *array_memory_from_view(Py_buffer &view, bool readonly);

// A new memory owner over C++ memory: `data` with the layout given (strides in bytes; null for C
// order), kept valid by `owner` (a Python object kept alive, may be null) and/or `payload`, which
// `destroy(payload)` frees when the owner dies. On failure `destroy(payload)` has run and
// error_already_set is thrown.
QUORL_PYTHON_DECL PyObject *array_memory_new(void *data, Py_ssize_t itemsize, char const *format,
                                             Py_ssize_t ndim, Py_ssize_t const *shape,
                                             Py_ssize_t const *strides, bool readonly,
                                             PyObject *owner, void *payload,
                                             void (*destroy)(void *));

// The layout of a memory owner (borrowed pointers, valid while it lives).
struct array_layout {
    void *data;
    Py_ssize_t ndim;
    Py_ssize_t const *shape;
    Py_ssize_t const *strides;
};
QUORL_PYTHON_DECL array_layout array_memory_layout(PyObject *memory) noexcept;

// The Python result for a memory owner: a NumPy array over it when NumPy can be imported,
// otherwise a memoryview. A new reference, or null with the error set.
QUORL_PYTHON_DECL PyObject *array_to_python(PyObject *memory) noexcept;

// The Python type of array parameters in signatures: none, but the address of get_pytype marks
// array parameters, whose arguments the argument error describes by format and shape.
struct QUORL_PYTHON_DECL array_parameter {
    static PyTypeObject const *get_pytype();
};

// Makes instances of `cls` (a class made by class_) and its subclasses export a buffer: the
// buffer of an instance is `get(object, function)` where object is the instance's C++ object of
// type `type`. The record lives for the process.
struct buffer_exporter {
    type_info type;
    void (*get)(void *object, void const *function, buffer_info &out);
    void const *function;
};
QUORL_PYTHON_DECL void set_buffer_exporter(PyObject *cls, buffer_exporter const *exporter);

template <class... O> struct array_options;
template <> struct array_options<> {
    static constexpr Py_ssize_t ndim = -1;
    static constexpr char order = 0;
    static constexpr bool convert = false;
    static constexpr bool memoryview = false;
    static constexpr bool dlpack = false;
    static Py_ssize_t const *extents() noexcept { return nullptr; }
};
template <std::size_t N, class... O>
struct array_options<python::ndim<N>, O...> : array_options<O...> {
    static_assert(array_options<O...>::ndim == -1 || array_options<O...>::ndim == N,
                  "ndarray: ndim<N> and shape<...> disagree on the number of dimensions");
    static constexpr Py_ssize_t ndim = N;
};
template <Py_ssize_t... D, class... O>
struct array_options<python::shape<D...>, O...> : array_options<O...> {
    static_assert(array_options<O...>::ndim == -1 ||
                      array_options<O...>::ndim == static_cast<Py_ssize_t>(sizeof...(D)),
                  "ndarray: ndim<N> and shape<...> disagree on the number of dimensions");
    static_assert(((D >= 0 || D == any) && ...), "ndarray: shape extents are >= 0 or `any`");
    static constexpr Py_ssize_t ndim = sizeof...(D);
    static Py_ssize_t const *extents() noexcept {
        static constexpr Py_ssize_t values[] = {D..., 0};
        return values;
    }
};
template <class... O> struct array_options<python::c_contiguous, O...> : array_options<O...> {
    static_assert(array_options<O...>::order != 'F', "ndarray: C and Fortran order both given");
    static constexpr char order = 'C';
};
template <class... O> struct array_options<python::f_contiguous, O...> : array_options<O...> {
    static_assert(array_options<O...>::order != 'C', "ndarray: C and Fortran order both given");
    static constexpr char order = 'F';
};
template <class... O> struct array_options<python::convert, O...> : array_options<O...> {
    static constexpr bool convert = true;
};
template <class... O> struct array_options<python::as_memoryview, O...> : array_options<O...> {
    static constexpr bool memoryview = true;
};
template <class... O> struct array_options<python::as_dlpack, O...> : array_options<O...> {
    static constexpr bool dlpack = true;
};

template <class A> class ndarray_argument;

struct take_memory_t {};

} // namespace detail

// A typed view of a buffer: the memory of a NumPy array, memoryview, array.array, bytes or any
// buffer exporter, or C++ memory handed to Python. Copies share the memory; the memory (and the
// Python object it came from) stays alive while any copy lives. Creating, copying and destroying
// an ndarray need the GIL, as for api::object.
template <class T, class... Options> class ndarray {
    using options = detail::array_options<Options...>;
    using element = std::remove_const_t<T>;
    static_assert(std::is_arithmetic_v<element> || std::is_same_v<element, std::complex<float>> ||
                      std::is_same_v<element, std::complex<double>>,
                  "ndarray<T>: T is an arithmetic type, bool or std::complex<float/double>");

    static_assert(!options::convert || std::is_const_v<T>,
                  "ndarray<T, convert>: a converted copy cannot be written back to the caller's "
                  "array, so converting parameters take read-only elements: ndarray<T const, "
                  "..., convert>");

public:
    using value_type = T;
    static constexpr Py_ssize_t fixed_ndim = options::ndim;
    static constexpr char order = options::order;
    static constexpr bool converts = options::convert;
    static constexpr bool memoryview_result = options::memoryview;
    static constexpr bool dlpack_result = options::dlpack;
    static_assert(!(memoryview_result && dlpack_result),
                  "ndarray: as_memoryview and as_dlpack both given; choose one kind of result");

    // An empty view (no memory; converts to None).
    ndarray() = default;

    // Views `data` (C order, or the strides given, in elements) with memory kept valid by
    // `owner`: a capsule owning it, the instance that owns it, or None for memory that outlives
    // every view.
    ndarray(T *data, index_list dims, api::object const &owner = {}) {
        adopt_memory(data, dims.take(), {}, owner.is_none() ? nullptr : owner.ptr(), nullptr,
                     nullptr);
    }
    ndarray(T *data, index_list dims, index_list element_strides, api::object const &owner) {
        adopt_memory(data, dims.take(), element_strides.take(),
                     owner.is_none() ? nullptr : owner.ptr(), nullptr, nullptr);
    }

    // Takes the vector over without copying, one dimension (or the shape given).
    explicit ndarray(std::vector<element> &&values)
        : ndarray(std::move(values), index_list{values.size()}) {}
    ndarray(std::vector<element> &&values, index_list dims) {
        auto *moved = new std::vector<element>(std::move(values));
        adopt_memory(moved->data(), dims.take(), {}, nullptr, moved,
                     &destroy<std::vector<element>>);
    }
    // Takes the array over without copying.
    ndarray(std::unique_ptr<element[]> values, index_list dims) {
        element *raw = values.release();
        adopt_memory(raw, dims.take(), {}, nullptr, raw, &destroy_array);
    }

    // A view of the memory owner `memory` (a new reference, taken over): what argument
    // conversions make.
    ndarray(detail::take_memory_t, PyObject *memory) : m_memory(memory) { read_layout(); }

    T *data() const noexcept { return m_data; }
    Py_ssize_t ndim() const noexcept { return m_ndim; }
    Py_ssize_t shape(Py_ssize_t axis) const {
        check_axis(axis);
        return m_shape[axis];
    }
    // The distance between neighbours along `axis`, in elements.
    Py_ssize_t stride(Py_ssize_t axis) const {
        check_axis(axis);
        return m_strides[axis] / static_cast<Py_ssize_t>(sizeof(T));
    }
    Py_ssize_t byte_stride(Py_ssize_t axis) const {
        check_axis(axis);
        return m_strides[axis];
    }
    std::size_t size() const noexcept {
        std::size_t n = 1;
        for (Py_ssize_t i = 0; i < m_ndim; ++i)
            n *= static_cast<std::size_t>(m_shape[i]);
        return m_memory ? n : 0;
    }
    explicit operator bool() const noexcept { return static_cast<bool>(m_memory); }

    // Element access: one index per dimension (bounds checked in Debug builds).
    template <class... I> T &operator()(I... index) const {
        static_assert((std::is_integral_v<I> && ...), "ndarray indices are integers");
        static_assert(fixed_ndim < 0 || sizeof...(I) == static_cast<std::size_t>(fixed_ndim),
                      "ndarray: one index per dimension");
#ifdef QUORL_PYTHON_DEBUG
        check_indices({static_cast<Py_ssize_t>(index)...});
#endif
        if constexpr (sizeof...(I) == 1 && fixed_ndim == 1 && order != 0) {
            return m_data[(static_cast<Py_ssize_t>(index), ...)];
        } else {
            Py_ssize_t offset = 0, axis = 0;
            ((offset += static_cast<Py_ssize_t>(index) * m_strides[axis++]), ...);
            return *reinterpret_cast<T *>(reinterpret_cast<char *>(const_cast<element *>(m_data)) +
                                          offset);
        }
    }

    // The memory owner (the object every Python view of this memory keeps alive).
    PyObject *memory() const noexcept {
        return m_memory.get();
    }

private:
    template <class V> static void destroy(void *p) {
        delete static_cast<V *>(p);
    }
    static void destroy_array(void *p) {
        delete[] static_cast<element *>(p);
    }

    void adopt_memory(T *data, std::vector<Py_ssize_t> extents, std::vector<Py_ssize_t> strides,
                      PyObject *owner, void *payload, void (*destroy_payload)(void *)) {
        for (Py_ssize_t &s : strides)
            s = detail::saturated_product(s, static_cast<Py_ssize_t>(sizeof(T)));
        // Memory given without strides is in the declared order: Fortran order for an
        // f_contiguous array, C order otherwise.
        if constexpr (order == 'F') {
            if (strides.empty())
                strides = f_strides(extents);
        }
        bool const bad_ndim =
            fixed_ndim >= 0 && static_cast<Py_ssize_t>(extents.size()) != fixed_ndim;
        bool const bad_strides = !strides.empty() && strides.size() != extents.size();
        bool const bad_order = !bad_strides && order != 0 && !strides.empty() &&
                               strides != (order == 'F' ? f_strides(extents) : c_strides(extents));
        if (bad_ndim || bad_strides || bad_order) {
            if (destroy_payload)
                destroy_payload(payload);
            throw std::invalid_argument(
                bad_ndim      ? "ndarray: the shape has the wrong number of dimensions for this "
                                "array type"
                : bad_strides ? "ndarray: one stride per dimension"
                : order == 'F'
                    ? "ndarray: the strides given are not those of Fortran order, which this "
                      "array type declares"
                    : "ndarray: the strides given are not those of C order, which this array "
                      "type declares");
        }
        m_memory = handle<>(detail::array_memory_new(
            const_cast<element *>(data), sizeof(T), format_descriptor<T>::value,
            static_cast<Py_ssize_t>(extents.size()), extents.data(),
            strides.empty() ? nullptr : strides.data(), std::is_const_v<T>, owner, payload,
            destroy_payload));
        read_layout();
    }

    static std::vector<Py_ssize_t> f_strides(std::vector<Py_ssize_t> const &extents) {
        std::vector<Py_ssize_t> s(extents.size());
        Py_ssize_t step = sizeof(T);
        for (std::size_t i = 0; i < extents.size(); ++i) {
            s[i] = step;
            step = detail::saturated_product(step, extents[i]);
        }
        return s;
    }
    static std::vector<Py_ssize_t> c_strides(std::vector<Py_ssize_t> const &extents) {
        return buffer_info::c_strides(extents, sizeof(T));
    }

    void read_layout() noexcept {
        detail::array_layout l = detail::array_memory_layout(m_memory.get());
        m_data = static_cast<T *>(l.data);
        m_ndim = l.ndim;
        m_shape = l.shape;
        m_strides = l.strides;
    }

    void check_axis(Py_ssize_t axis) const {
        if (axis < 0 || axis >= m_ndim)
            throw std::out_of_range("ndarray axis " + std::to_string(axis) + " out of range for " +
                                    std::to_string(m_ndim) + " dimensions");
    }
    void check_indices(std::initializer_list<Py_ssize_t> index) const {
        if (static_cast<Py_ssize_t>(index.size()) != m_ndim)
            throw std::out_of_range("ndarray: " + std::to_string(index.size()) + " indices for " +
                                    std::to_string(m_ndim) + " dimensions");
        Py_ssize_t axis = 0;
        for (Py_ssize_t i : index) {
            if (i < 0 || i >= m_shape[axis])
                throw std::out_of_range("ndarray index " + std::to_string(i) +
                                        " out of range for axis " + std::to_string(axis) +
                                        " of extent " + std::to_string(m_shape[axis]));
            ++axis;
        }
    }

    T *m_data = nullptr;
    Py_ssize_t m_ndim = 0;
    Py_ssize_t const *m_shape = nullptr;
    Py_ssize_t const *m_strides = nullptr;
    handle<> m_memory;
};

namespace detail {

template <class A> struct is_ndarray : std::false_type {};
template <class T, class... O> struct is_ndarray<ndarray<T, O...>> : std::true_type {};

// The argument conversion of an ndarray parameter: stage 1 acquires and checks the buffer, the
// conversion proper hands it to a memory owner.
template <class A> class ndarray_argument {
public:
    explicit ndarray_argument(PyObject *source) noexcept
        : m_held(acquire_array(source, requirements(), m_view)) {
        (void)named; // instantiated with the converter, so that signatures say what it takes
        if constexpr (A::converts) {
            if (!m_held && !PyErr_Occurred())
                m_held = acquire_converted_array(source, requirements(), m_view);
        }
    }
    ndarray_argument(ndarray_argument const &) = delete;
    ndarray_argument &operator=(ndarray_argument const &) = delete;
    ~ndarray_argument() {
        if (m_held)
            PyBuffer_Release(&m_view);
    }

    bool convertible() const noexcept { return m_held; }
    A operator()() {
        if constexpr (A::converts)
            leave_array_conversion_pass();
        m_held = false; // the owner takes the view over, or releases it on failure
        return A(take_memory_t(),
                 array_memory_from_view(m_view, std::is_const_v<typename A::value_type>));
    }

    static array_requirements const &requirements() noexcept {
        using T = typename A::value_type;
        static constexpr array_requirements r = {
            format_descriptor<T>::value, sizeof(T),  alignof(T), A::fixed_ndim, nullptr, A::order,
            !std::is_const_v<T>,         A::converts};
        if constexpr (A::fixed_ndim >= 0) {
            static array_requirements const with_extents = [] {
                array_requirements copy = r;
                copy.extents = array_options_of<A>::extents();
                return copy;
            }();
            return with_extents;
        } else {
            return r;
        }
    }

private:
    static bool name_and_declare() {
        name_array_type(typeid(A), requirements());
        if constexpr (A::converts)
            declare_array_conversion(typeid(A));
        return true;
    }
    static inline bool const named = name_and_declare();

    template <class B> struct options_of;
    template <class T, class... O> struct options_of<ndarray<T, O...>> {
        using type = array_options<O...>;
    };
    template <class B> using array_options_of = typename options_of<B>::type;

    Py_buffer m_view;
    bool m_held;
};

// std::optional<ndarray<...>>: None (the default of a parameter declared arg("a") = object())
// is std::nullopt, anything else the array conversion.
template <class A> class optional_ndarray_argument {
public:
    explicit optional_ndarray_argument(PyObject *source) noexcept : m_none(source == Py_None) {
        if (!m_none)
            m_array.emplace(source);
    }
    bool convertible() const noexcept { return m_none || m_array->convertible(); }
    std::optional<A> operator()() {
        if (m_none)
            return std::nullopt;
        return (*m_array)();
    }

private:
    bool m_none;
    std::optional<ndarray_argument<A>> m_array;
};

} // namespace detail

namespace converter {
namespace detail {
template <class T, class... O> struct select_arg_from_python<std::optional<ndarray<T, O...>>> {
    using type = python::detail::optional_ndarray_argument<ndarray<T, O...>>;
};
template <class T, class... O>
struct select_arg_from_python<std::optional<ndarray<T, O...>> const &> {
    using type = python::detail::optional_ndarray_argument<ndarray<T, O...>>;
};
template <class T, class... O> struct select_arg_from_python<ndarray<T, O...>> {
    using type = python::detail::ndarray_argument<ndarray<T, O...>>;
};
template <class T, class... O> struct select_arg_from_python<ndarray<T, O...> const> {
    using type = python::detail::ndarray_argument<ndarray<T, O...>>;
};
template <class T, class... O> struct select_arg_from_python<ndarray<T, O...> const &> {
    using type = python::detail::ndarray_argument<ndarray<T, O...>>;
};

template <class T, class... O> struct value_to_python<ndarray<T, O...>> {
    static PyObject *convert(ndarray<T, O...> const &a) {
        if (!a)
            return compat::new_ref(Py_None);
        if constexpr (ndarray<T, O...>::dlpack_result)
            return compat::new_ref(a.memory());
        else if constexpr (ndarray<T, O...>::memoryview_result)
            return PyMemoryView_FromObject(a.memory());
        else
            return python::detail::array_to_python(a.memory());
    }
    static PyTypeObject const *pytype() { return nullptr; }
};
} // namespace detail

template <class T, class... O>
struct expected_pytype_for_arg<ndarray<T, O...>> : python::detail::array_parameter {};
template <class T, class... O>
struct expected_pytype_for_arg<ndarray<T, O...> const &>
    : expected_pytype_for_arg<ndarray<T, O...>> {};
template <class T, class... O>
struct expected_pytype_for_arg<std::optional<ndarray<T, O...>>>
    : expected_pytype_for_arg<ndarray<T, O...>> {};
template <class T, class... O>
struct expected_pytype_for_arg<std::optional<ndarray<T, O...>> const &>
    : expected_pytype_for_arg<ndarray<T, O...>> {};
template <class T, class... O>
struct expected_pytype_for_arg<ndarray<T, O...> const>
    : expected_pytype_for_arg<ndarray<T, O...>> {};
} // namespace converter

namespace detail {

// The trampoline behind class_<C>::def_buffer(f): f is a callable taking the instance's C&
// (or C const&), a free function such as buffer_info (*)(C&), or a member function of C (const,
// noexcept and &-qualified ones too), returning a buffer_info.
template <class C, class F> void define_buffer(PyObject *cls, F &&f) {
    using function = std::decay_t<F>;
    static_assert(!std::is_invocable_v<function const &, C &&> ||
                      std::is_invocable_v<function const &, C &>,
                  "def_buffer(f): f is callable only on an rvalue (a &&-qualified member "
                  "function), but the buffer is that of an instance, an lvalue: qualify it "
                  "with & or const & instead");
    static_assert(std::is_invocable_r_v<buffer_info, function const &, C &>,
                  "def_buffer(f): f must be callable as f(T&), or be a member function of T, "
                  "and return a buffer_info");
    struct get {
        static void call(void *object, void const *fn, buffer_info &out) {
            out = std::invoke(*static_cast<function const *>(fn), *static_cast<C *>(object));
        }
    };
    // Both live as long as the class: for the process.
    auto *kept = new function(std::forward<F>(f));
    auto *record = new buffer_exporter{type_id<C>(), &get::call, kept};
    set_buffer_exporter(cls, record);
}

} // namespace detail

} // namespace quorl::python
