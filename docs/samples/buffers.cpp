// Buffers: a class whose memory NumPy and memoryview read in place, and functions taking and
// returning arrays without copying.
#include <quorl/python.hpp>
#include <quorl/python/buffer.hpp>

#include <vector>

namespace py = quorl::python;

// Matrix keeps its elements in one vector, and the module's def_buffer lambda describes that
// storage by pointer and shape, while total and twice work on the caller's arrays and ramp moves a
// freshly filled vector into its result.
class Matrix {
public:
    Matrix(Py_ssize_t rows, Py_ssize_t cols) : m_rows(rows), m_cols(cols), m_data(rows * cols) {}
    double *data() { return m_data.data(); }
    Py_ssize_t rows() const { return m_rows; }
    Py_ssize_t cols() const { return m_cols; }

private:
    Py_ssize_t m_rows, m_cols;
    // Sized once, to rows * cols, and no method resizes it, so the pointer from data() stays good.
    std::vector<double> m_data;
};

double total(py::ndarray<double const, py::ndim<1>> a) {
    double sum = 0;
    for (Py_ssize_t i = 0; i < a.shape(0); ++i)
        sum += a(i);
    return sum;
}

// A flat index reaches each element because c_contiguous allows no gaps: a 2 by 3 array is walked
// as 0 to 5.
void twice(py::ndarray<double, py::c_contiguous> a) {
    for (std::size_t i = 0; i < a.size(); ++i)
        a.data()[i] *= 2;
}

py::ndarray<double> ramp(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<double>(i);
    return py::ndarray<double>(std::move(values));
}

QUORL_PYTHON_MODULE(buffers) {
    using namespace quorl::python;
    class_<Matrix>("Matrix", init<Py_ssize_t, Py_ssize_t>()).def_buffer([](Matrix &m) {
        return buffer_info(m.data(), {m.rows(), m.cols()});
    });
    def("total", &total);
    def("twice", &twice);
    def("ramp", &ramp);
}
