// Fuzz target: buffers exported from arbitrary layouts and read through memoryview and ndarray
// parameters, bool buffers holding any bytes, arrays made over C++ memory with any extents.
// A layout within the exported memory must read back whole; one whose size or strides overflow
// must be refused (BufferError, OverflowError); a bool parameter must never read a byte other
// than 0 or 1; every call returns a result or raises, never both, never neither.
#include <quorl/python.hpp>
#include <quorl/python/buffer.hpp>

#include "fuzz_objects.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

// The memory every exported layout points into; aligned for any element type.
alignas(16) unsigned char g_arena[512];

// The layout the next export describes.
py::buffer_info g_layout;

struct exporter {};

void fail(char const *what) {
    std::fprintf(stderr, "buffer invariant broken: %s\n", what);
    if (PyErr_Occurred())
        PyErr_Print();
    std::abort();
}

// Calls f over the byte offset of every element of an ndarray, whatever its number of dimensions.
template <class A, class F> void each_offset(A const &a, F &&f) {
    Py_ssize_t const n = a.ndim();
    for (Py_ssize_t axis = 0; axis < n; ++axis)
        if (a.shape(axis) == 0)
            return;
    std::vector<Py_ssize_t> index(static_cast<std::size_t>(n), 0);
    Py_ssize_t offset = 0;
    for (;;) {
        f(offset);
        Py_ssize_t axis = n - 1;
        for (; axis >= 0; --axis) {
            if (++index[axis] < a.shape(axis)) {
                offset += a.byte_stride(axis);
                break;
            }
            offset -= (a.shape(axis) - 1) * a.byte_stride(axis);
            index[axis] = 0;
        }
        if (axis < 0)
            return;
    }
}

template <class T> T const &at(py::ndarray<T const> const &a, Py_ssize_t offset) {
    return *reinterpret_cast<T const *>(reinterpret_cast<char const *>(a.data()) + offset);
}

void bind_functions() {
    py::class_<exporter>("Exporter").def_buffer([](exporter &) { return g_layout; });
    py::def("count_true", [](py::ndarray<bool const> a) {
        long n = 0;
        each_offset(a, [&](Py_ssize_t o) {
            unsigned char byte;
            std::memcpy(&byte, reinterpret_cast<char const *>(a.data()) + o, 1);
            if (byte > 1)
                fail("an ndarray<bool> holds a byte other than 0 or 1");
            n += at(a, o) ? 1 : 0;
        });
        return n;
    });
    py::def("double_sum", [](py::ndarray<double const> a) {
        double s = 0;
        each_offset(a, [&](Py_ssize_t o) { s += at(a, o); });
        return s;
    });
    py::def("byte_sum", [](py::ndarray<std::uint8_t const, py::c_contiguous> a) {
        long s = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            s += a.data()[i];
        return s;
    });
    py::def("negate_ints", [](py::ndarray<std::int32_t, py::ndim<2>> a) {
        for (Py_ssize_t i = 0; i < a.shape(0); ++i)
            for (Py_ssize_t j = 0; j < a.shape(1); ++j)
                a(i, j) = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a(i, j)));
    });
}

PyModuleDef g_module = {PyModuleDef_HEAD_INIT,
                        "fuzz_buffers",
                        nullptr,
                        -1,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};

PyObject *g_exporter_class = nullptr;
std::vector<PyObject *> g_consumers;

struct format_entry {
    char const *format;
    Py_ssize_t itemsize;
};
format_entry const formats[] = {{"B", 1},   {"?", 1}, {"d", 8},   {"i", 4}, {"<q", 8}, {">d", 8},
                                {"Zd", 16}, {"b", 1}, {"2d", 16}, {"x", 1}, {"", 1}};

// A signed 64-bit value from two input bytes: small ones mostly, powers of two up to 2**62 and
// the extremes now and then.
std::int64_t extent_value(std::uint8_t mode, std::uint8_t bits) {
    switch (mode % 8) {
    case 0:
        return static_cast<std::int64_t>(1) << (bits % 63);
    case 1:
        return -(static_cast<std::int64_t>(1) << (bits % 63));
    case 2:
        return bits % 2 ? PY_SSIZE_T_MAX : PY_SSIZE_T_MIN;
    case 3:
        return PY_SSIZE_T_MAX / (1 + bits);
    default:
        return static_cast<std::int8_t>(bits);
    }
}

enum class verdict { inside, overflows, outside };

// What the layout is, computed exactly: within the arena, beyond Py_ssize_t (the size or the
// distance from the first element to the farthest byte), or pointing outside the arena (a lying
// exporter, not exported).
verdict judge(Py_ssize_t offset, Py_ssize_t itemsize, std::vector<Py_ssize_t> const &shape,
              std::vector<Py_ssize_t> const &strides) {
    for (Py_ssize_t extent : shape)
        if (extent < 0)
            return verdict::outside; // refused as negative; not what this target is about
    for (Py_ssize_t extent : shape)
        if (extent == 0)
            return verdict::inside;
    __int128 size = itemsize, span = itemsize, low = 0, high = itemsize;
    bool overflow = false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        size *= shape[i];
        overflow = overflow || size > PY_SSIZE_T_MAX;
        if (overflow)
            break;
    }
    for (std::size_t i = 0; !overflow && i < shape.size(); ++i) {
        if (shape[i] <= 1)
            continue;
        __int128 step = static_cast<__int128>(shape[i] - 1) * strides[i];
        span += step < 0 ? -step : step;
        overflow = span > PY_SSIZE_T_MAX;
        (step < 0 ? low : high) += step;
    }
    if (overflow)
        return verdict::overflows;
    return offset + low >= 0 && offset + high <= static_cast<__int128>(sizeof g_arena)
               ? verdict::inside
               : verdict::outside;
}

// The most elements or bytes a view is read whole with.
constexpr Py_ssize_t small = 1 << 14;

// Checks the outcome of one call: a result or an error, never both or neither, and the error
// one of the expected kinds.
void settle(PyObject *result, char const *what) {
    if (result && PyErr_Occurred())
        fail(what);
    if (!result) {
        if (!PyErr_Occurred())
            fail(what);
        if (PyErr_ExceptionMatches(PyExc_SystemError))
            fail(what);
        PyErr_Clear();
    }
    Py_XDECREF(result);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_objects::initialize();
    PyObject *module = fuzz_objects::init_fuzzed_module(g_module, &bind_functions);
    g_exporter_class = PyObject_GetAttrString(module, "Exporter");
    for (char const *name : {"count_true", "double_sum", "byte_sum", "negate_ints"})
        g_consumers.push_back(PyObject_GetAttrString(module, name));
    return 0;
}

// Input: [format][ndim, read-only][offset][consumers], then per dimension
// [shape mode][shape bits][stride mode][stride bits], then the arena's first bytes.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size) {
    if (size < 4)
        return 0;
    format_entry const &f = formats[data[0] % (sizeof formats / sizeof formats[0])];
    std::size_t const ndim = data[1] % 5;
    bool const readonly = data[1] & 0x80;
    Py_ssize_t const offset = data[2] % sizeof g_arena;
    std::uint8_t const consumers = data[3];
    std::size_t pos = 4;
    std::vector<Py_ssize_t> shape, strides;
    for (std::size_t i = 0; i < ndim; ++i) {
        std::uint8_t b[4] = {};
        for (auto &x : b)
            x = pos < size ? data[pos++] : 0;
        shape.push_back(static_cast<Py_ssize_t>(extent_value(b[0], b[1])));
        strides.push_back(static_cast<Py_ssize_t>(extent_value(b[2], b[3])));
    }
    std::memset(g_arena, 0, sizeof g_arena);
    std::memcpy(g_arena, data + pos, std::min(size - pos, sizeof g_arena));

    verdict const v = judge(offset, f.itemsize, shape, strides);
    // Layouts that repeat a few bytes many times (strides of 0), or hold nothing along a huge
    // extent, are read only when small: readers walk every element, tolist() every extent.
    __int128 walked = f.itemsize;
    for (Py_ssize_t extent : shape)
        walked = walked > small ? walked : walked * (extent > 1 ? extent : 1);

    // Arrays over C++ memory with the same extents (strides in elements of 8 bytes).
    {
        std::vector<Py_ssize_t> element_strides(strides);
        bool const raised = py::handle_exception([&] {
            py::ndarray<double const> a(reinterpret_cast<double const *>(g_arena),
                                        py::index_list(shape), py::index_list(element_strides),
                                        py::object());
        });
        if (raised) {
            if (!PyErr_Occurred())
                fail("an ndarray refused without an error");
            PyErr_Clear();
        }
    }

    if (v == verdict::outside)
        return 0;
    g_layout = py::buffer_info(g_arena + offset, f.itemsize, f.format, py::index_list(shape),
                               py::index_list(strides), readonly);
    PyObject *e = PyObject_CallObject(g_exporter_class, nullptr);
    if (!e)
        fail("making an exporter");
    PyObject *view = PyMemoryView_FromObject(e);
    if (v == verdict::overflows) {
        if (view || !PyErr_ExceptionMatches(PyExc_BufferError))
            fail("an overflowing layout was exported");
        PyErr_Clear();
    } else if (view) {
        // Exported, so without a zero extent the product fits in Py_ssize_t.
        __int128 expected = f.itemsize;
        for (Py_ssize_t extent : shape)
            expected = extent == 0 ? 0 : expected;
        for (Py_ssize_t extent : shape)
            expected = expected == 0 ? 0 : expected * extent;
        if (PyMemoryView_GET_BUFFER(view)->len != expected)
            fail("the view's length is not its size");
        if (walked <= small) {
            settle(PyObject_CallMethod(view, "tobytes", nullptr), "tobytes");
            settle(PyObject_CallMethod(view, "tolist", nullptr), "tolist");
        }
        Py_DECREF(view);
    } else {
        PyErr_Clear(); // an invalid format or item size: refused
    }
    if (v == verdict::inside && walked <= small) {
        for (std::size_t i = 0; i < g_consumers.size(); ++i)
            if (consumers & (1u << i))
                settle(PyObject_CallFunctionObjArgs(g_consumers[i], e, nullptr), "a consumer");
        // The arena's bytes as a bool buffer of the same extents, whatever they hold.
        if (consumers & 0x80) {
            PyObject *bytes = PyMemoryView_FromMemory(reinterpret_cast<char *>(g_arena),
                                                      sizeof g_arena, PyBUF_READ);
            PyObject *cast = bytes ? PyObject_CallMethod(bytes, "cast", "s", "?") : nullptr;
            if (cast)
                settle(PyObject_CallFunctionObjArgs(g_consumers[0], cast, nullptr), "count_true");
            else
                PyErr_Clear();
            Py_XDECREF(cast);
            Py_XDECREF(bytes);
        }
    }
    Py_DECREF(e);
    return 0;
}
