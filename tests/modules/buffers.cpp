// Test module for the buffer protocol: classes exporting their memory, array parameters with
// each option, overloads picked by element type, and arrays returned over C++ memory.
// Not built for 2.7, which none of its tests serve (their expectations are Python 3's).
// needs: python3
#include <quorl/python.hpp>
#include <quorl/python/buffer.hpp>

#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace py = quorl::python;

namespace {

long live_matrices = 0;

// A row-major matrix of doubles that counts its live objects.
struct Matrix {
    Matrix(int rows, int cols) : rows(rows), cols(cols), values(std::size_t(rows) * cols) {
        ++live_matrices;
    }
    Matrix(Matrix const &other) : rows(other.rows), cols(other.cols), values(other.values) {
        ++live_matrices;
    }
    ~Matrix() { --live_matrices; }
    double get(int r, int c) const { return values.at(std::size_t(r) * cols + c); }
    void set(int r, int c, double v) { values.at(std::size_t(r) * cols + c) = v; }

    int rows, cols;
    std::vector<double> values;
};

// A derived class finds its base's buffer.
struct Labelled : Matrix {
    Labelled() : Matrix(2, 2) {}
};

// Read-only bytes.
struct Blob {
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
};

// Bytes held by std::unique_ptr, so a parameter can take them away from their instance.
struct OwnedBytes {
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
};

// Buffer functions that go wrong, to see each refusal.
struct Broken {
    explicit Broken(int m) : mode(m) {}
    int mode;
};

// One class per way of naming the buffer function: member functions of each qualification (of a
// base class, as bindings of derived classes use them) and a free function.
struct Exported {
    std::vector<double> values{1.0, 2.0, 3.0};
    py::buffer_info plain() { return py::buffer_info(values.data(), values.size()); }
    py::buffer_info read_only() const { return py::buffer_info(values.data(), values.size()); }
    py::buffer_info never_throws() noexcept {
        return py::buffer_info(values.data(), values.size());
    }
    py::buffer_info lvalue_only() & { return py::buffer_info(values.data(), values.size()); }
    py::buffer_info const_lvalue_only() const &noexcept {
        return py::buffer_info(values.data(), values.size());
    }
};
template <int Kind> struct ExportedBy : Exported {};
py::buffer_info export_freely(ExportedBy<5> &e) {
    return py::buffer_info(e.values.data(), {e.values.size()});
}

// Every third value of a vector: strided memory.
struct Strided {
    std::vector<int> values{0, 1, 2, 3, 4, 5, 6, 7, 8};
};

double total(py::ndarray<double const> a) {
    double sum = 0;
    if (a.ndim() == 1) {
        for (Py_ssize_t i = 0; i < a.shape(0); ++i)
            sum += a(i);
    } else if (a.ndim() == 2) {
        for (Py_ssize_t i = 0; i < a.shape(0); ++i)
            for (Py_ssize_t j = 0; j < a.shape(1); ++j)
                sum += a(i, j);
    } else {
        throw std::invalid_argument("total: one or two dimensions");
    }
    return sum;
}

// Doubles every element of a writable one-dimensional array in place.
void twice(py::ndarray<double, py::ndim<1>> a) {
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        a(i) *= 2;
}

py::tuple layout(py::ndarray<float const> a) {
    py::list shape, strides;
    for (Py_ssize_t i = 0; i < a.ndim(); ++i) {
        shape.append(a.shape(i));
        strides.append(a.stride(i));
    }
    return py::make_tuple(a.ndim(), py::tuple(shape), py::tuple(strides), a.size());
}

std::size_t c_order_size(py::ndarray<double const, py::ndim<2>, py::c_contiguous> a) {
    return a.size();
}
std::size_t f_order_size(py::ndarray<double const, py::ndim<2>, py::f_contiguous> a) {
    return a.size();
}
double corner(py::ndarray<double const, py::shape<3, py::any>> a) {
    return a(2, a.shape(1) - 1);
}
long byte_sum(py::ndarray<std::uint8_t const> a) {
    long sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a.data()[i];
    return sum;
}
// How many items are true, read as C++ bool values.
long count_true(py::ndarray<bool const> a) {
    long n = 0;
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        n += a(i) ? 1 : 0;
    return n;
}

// Arrays over C++ memory whose size overflows: refused before any view exists.
py::ndarray<double const> overflowing_view(int mode) {
    static double const d[2] = {};
    if (mode == 0)
        return py::ndarray<double const>(d, {Py_ssize_t(1) << 40, Py_ssize_t(1) << 40});
    return py::ndarray<double const>(d, {2}, {Py_ssize_t(1) << 61}, py::object());
}

long long int64_sum(py::ndarray<std::int64_t const, py::ndim<1>> a) {
    long long sum = 0;
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        sum += a(i);
    return sum;
}
double complex_abs_sum(py::ndarray<std::complex<double> const, py::ndim<1>> a) {
    double sum = 0;
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        sum += std::abs(a(i));
    return sum;
}

// An out-of-range index: caught in Debug builds.
double element(py::ndarray<double const, py::ndim<1>> a, int i) {
    return a(i);
}

// A view kept in C++ beyond the call.
py::ndarray<double const> kept;
void keep(py::ndarray<double const> a) {
    kept = a;
}
double kept_first() {
    if (!kept)
        throw std::runtime_error("nothing kept");
    return kept.data()[0];
}
py::ndarray<std::uint8_t const> kept_bytes;
py::tuple keep_bytes(py::ndarray<std::uint8_t const> a) {
    kept_bytes = a;
    return py::make_tuple(a.shape(0), a.stride(0));
}
py::tuple kept_bytes_layout() {
    return py::make_tuple(kept_bytes.shape(0), kept_bytes.stride(0), kept_bytes.data()[0]);
}
void drop_kept() {
    kept_bytes = py::ndarray<std::uint8_t const>();
    kept = py::ndarray<double const>();
}

// Results.
py::ndarray<double> ramp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = double(i);
    return py::ndarray<double>(std::move(v));
}
py::ndarray<int> grid(std::size_t rows, std::size_t cols) {
    std::unique_ptr<int[]> p(new int[rows * cols]);
    for (std::size_t i = 0; i < rows * cols; ++i)
        p[i] = int(i);
    return py::ndarray<int>(std::move(p), {rows, cols});
}
py::ndarray<double const> same(py::ndarray<double const> a) {
    return a;
}
py::ndarray<double> nothing() {
    return {};
}

// A view of static memory and one owned by a capsule.
double constants[4] = {1.5, 2.5, 3.5, 4.5};
py::ndarray<double const> static_view() {
    return py::ndarray<double const>(constants, {4});
}

long capsules_freed = 0;
py::ndarray<float> capsule_view(std::size_t n) {
    float *data = new float[n]();
    for (std::size_t i = 0; i < n; ++i)
        data[i] = float(i) / 2;
    PyObject *capsule = PyCapsule_New(data, nullptr, [](PyObject *c) {
        delete[] static_cast<float *>(PyCapsule_GetPointer(c, nullptr));
        ++capsules_freed;
    });
    py::object owner{py::handle<>(capsule)};
    return py::ndarray<float>(data, {n}, owner);
}

// The rows of a matrix, viewed through its instance: the array keeps the instance alive.
py::ndarray<double> matrix_values(py::object self) {
    Matrix &m = py::extract<Matrix &>(self);
    return py::ndarray<double>(m.values.data(), {m.rows, m.cols}, self);
}

// A shape that does not fit the array type: ValueError, nothing leaked.
py::ndarray<double, py::ndim<2>> wrong_rank() {
    return py::ndarray<double, py::ndim<2>>(std::vector<double>(2), {2});
}

} // namespace

QUORL_PYTHON_MODULE(buffers) {
    using namespace quorl::python;

    class_<Matrix>("Matrix", init<int, int>())
        .def("get", &Matrix::get)
        .def("set", &Matrix::set)
        .def_buffer([](Matrix &m) {
            return buffer_info(m.values.data(), {m.rows, m.cols});
        });
    class_<Labelled, bases<Matrix>>("Labelled");

    class_<Blob>("Blob").def_buffer([](Blob &b) {
        return buffer_info(static_cast<std::uint8_t const *>(b.bytes.data()), b.bytes.size());
    });

    class_<Broken>("Broken", init<int>()).def_buffer([](Broken &b) -> buffer_info {
        static double d[2];
        switch (b.mode) {
        case 0:
            throw std::runtime_error("no buffer today");
        case 1:
            return buffer_info(d, sizeof(double), "d", {2}, {}); // strides missing
        case 2:
            return buffer_info(d, sizeof(double), "d", {-1}, {8});
        case 3: // the number of elements overflows
            return buffer_info(d, index_list{Py_ssize_t(1) << 40, Py_ssize_t(1) << 40});
        case 4: // the number of bytes overflows
            return buffer_info(d, index_list{Py_ssize_t(1) << 61});
        case 5: // the distance to the last element overflows
            return buffer_info(d, sizeof(double), "d", index_list{2, 2},
                               index_list{PY_SSIZE_T_MAX / 2, PY_SSIZE_T_MAX / 2 + 8});
        case 6: // a stride in elements that overflows in bytes
            return buffer_info(d, index_list{2}, index_list{Py_ssize_t(1) << 61});
        default: // no element at all: the other extent is never walked
            return buffer_info(d, sizeof(double), "d",
                               index_list{Py_ssize_t(0), Py_ssize_t(1) << 62},
                               index_list{PY_SSIZE_T_MAX, Py_ssize_t(8)});
        }
    });

    // Held by std::unique_ptr, so a parameter can take its C++ object (and memory) away.
    class_<OwnedBytes, std::unique_ptr<OwnedBytes>>("OwnedBlob", init<>())
        .def_buffer([](OwnedBytes &b) { return buffer_info(b.bytes.data(), b.bytes.size()); })
        .def("values", [](object self) {
            OwnedBytes &b = extract<OwnedBytes &>(self)();
            return ndarray<std::uint8_t>(b.bytes.data(), {b.bytes.size()}, self);
        });
    def("take_blob", [](std::unique_ptr<OwnedBytes> b) { return b->bytes.size(); });

    class_<ExportedBy<0>>("ByMember").def_buffer(&Exported::plain);
    class_<ExportedBy<1>>("ByConstMember").def_buffer(&Exported::read_only);
    class_<ExportedBy<2>>("ByNoexceptMember").def_buffer(&Exported::never_throws);
    class_<ExportedBy<3>>("ByRefQualifiedMember").def_buffer(&Exported::lvalue_only);
    class_<ExportedBy<4>>("ByConstRefNoexceptMember").def_buffer(&Exported::const_lvalue_only);
    class_<ExportedBy<5>>("ByFreeFunction").def_buffer(&export_freely);

    class_<Strided>("Strided").def_buffer(
        [](Strided &s) { return buffer_info(s.values.data(), {3}, {3}); });

    def("live_matrices", [] { return live_matrices; });
    def("capsules_freed", [] { return capsules_freed; });

    def("total", &total);
    def("twice", &twice);
    def("layout", &layout);
    def("c_order_size", &c_order_size);
    def("f_order_size", &f_order_size);
    def("corner", &corner);
    def("byte_sum", &byte_sum);
    def("int64_sum", &int64_sum);
    def("count_true", &count_true);
    def("overflowing_view", &overflowing_view);
    def("complex_abs_sum", &complex_abs_sum);
    def("element", &element);
    def("debug_checks", [] {
#ifdef QUORL_PYTHON_DEBUG
        return true;
#else
        return false;
#endif
    });
    def("keep", &keep);
    def("kept_first", &kept_first);
    def("drop_kept", &drop_kept);
    def("keep_bytes", &keep_bytes);
    def("kept_bytes_layout", &kept_bytes_layout);
    // The kept view must go while the interpreter still runs.
    py::import("atexit").attr("register")(py::api::getattr(py::scope(), "drop_kept"));

    // Overloads chosen by element type (the newest is tried first).
    def("kind", [](ndarray<double const>) { return "double"; });
    def("kind", [](ndarray<float const>) { return "float"; });
    def("kind", [](ndarray<std::int32_t const>) { return "int32"; });

    def("ramp", &ramp);
    def("grid", &grid);
    def("same", &same);
    def("nothing", &nothing);
    def("static_view", &static_view);
    def("capsule_view", &capsule_view);
    def("matrix_values", &matrix_values);
    def("wrong_rank", &wrong_rank);
}
