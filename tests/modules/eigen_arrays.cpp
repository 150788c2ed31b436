// Test module for Eigen matrices: values both ways, Ref and Map parameters, sparse matrices.
// Not built for 2.7 yet, which none of its tests serve.
// needs: python3 eigen
#include <quorl/python.hpp>
#include <quorl/python/eigen.hpp>

#include <cstdint>

namespace py = quorl::python;

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

std::uintptr_t address(void const *p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Where the parameter's data lives and what it holds, for views and copies alike.
template <class M> py::tuple seen(M const &m) {
    // The sum is the same in either storage order, so the first entry of the last row is what
    // reveals a mixed-up layout: 0 to 5 as 2x3 rows gives 3 there, but 1 if read by columns. Needs
    // at least one row and one column.
    return py::make_tuple(address(m.data()), m.rows(), m.cols(), m.sum(), m(m.rows() - 1, 0));
}

} // namespace

QUORL_PYTHON_MODULE(eigen_arrays) {
    using namespace quorl::python;
    def("by_value", [](Eigen::MatrixXd m) { return seen(m); });
    def("by_const_reference", [](Eigen::MatrixXd const &m) { return seen(m); });
    def("fixed", [](Eigen::Matrix3f const &m) { return m.trace(); });
    def("vector_sum", [](Eigen::VectorXd v) { return v.sum(); });
    def("row_vector_last", [](Eigen::RowVector3i v) { return v(2); });
    def("const_ref", [](Eigen::Ref<Eigen::MatrixXd const> m) { return seen(m); });
    def("const_ref_rows", [](Eigen::Ref<RowMatrix const> m) { return seen(m); });
    def("const_ref_vector", [](Eigen::Ref<Eigen::VectorXd const> v) { return seen(v); });
    // Returns nothing: the scaling is written through the Ref into the storage it refers to.
    def("scale", [](Eigen::Ref<Eigen::MatrixXd> m, double f) { m *= f; });
    def("scale_vector", [](Eigen::Ref<Eigen::VectorXf> v, float f) { v *= f; });
    def("map_rows", [](Eigen::Map<RowMatrix> m) {
        // Written before seen runs, so the sum includes it: rows 1 2 and 3 4 report 8, not 10.
        m(0, 0) = -1;
        return seen(m);
    });
    def("map_const", [](Eigen::Map<Eigen::MatrixXd const> m) { return seen(m); });

    def("identity", [](int n) -> Eigen::MatrixXd { return Eigen::MatrixXd::Identity(n, n); });
    def("counting", [](int rows, int cols) {
        RowMatrix m(rows, cols);
        // Fills storage in order, which is row by row here; counting_columns assigns by index to
        // get equal values from column-major storage.
        for (int i = 0; i < rows * cols; ++i)
            m.data()[i] = i;
        return m;
    });
    def("counting_columns", [](int rows, int cols) {
        Eigen::MatrixXd m(rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                m(i, j) = i * cols + j;
        return m;
    });
    def("fixed_vector", [] { return Eigen::Vector3d(1, 2, 3); });
    // The explicit return type forces evaluation; otherwise the lambda would return an Eigen
    // expression that still refers to m.
    def("twice", [](Eigen::MatrixXd const &m) -> Eigen::MatrixXd { return 2 * m; });

    def("sparse_identity", [](int n) {
        Eigen::SparseMatrix<double> m(n, n);
        // The diagonal holds 1 to n, not ones. Each position is inserted once, as insert requires,
        // and without makeCompressed the result may be uncompressed.
        for (int i = 0; i < n; ++i)
            m.insert(i, i) = i + 1;
        return m;
    });
    def("sparse_rows", [] {
        Eigen::SparseMatrix<float, Eigen::RowMajor> m(2, 3);
        m.insert(0, 2) = 5;
        m.insert(1, 0) = 7;
        return m;
    });
    def("sparse_total", [](Eigen::SparseMatrix<double> const &m) {
        // nonZeros counts stored entries, so an explicitly stored zero is included.
        return py::make_tuple(m.nonZeros(), m.sum(), m.rows(), m.cols());
    });
    def("sparse_twice", [](Eigen::SparseMatrix<double, Eigen::RowMajor> m) {
        Eigen::SparseMatrix<double, Eigen::RowMajor> r = 2 * m;
        return r;
    });
}
