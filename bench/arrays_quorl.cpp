// The per-call array benchmark bound here: an Eigen Ref argument and a converted ndarray.
#include <quorl/python.hpp>
#include <quorl/python/buffer.hpp>
#include <quorl/python/eigen.hpp>

QUORL_PYTHON_MODULE(arrays_quorl) {
    using namespace quorl::python;
    def("ref_sum", [](Eigen::Ref<Eigen::MatrixXd const> m) { return m.sum(); });
    def("converted_sum", [](ndarray<double const, ndim<1>, c_contiguous, convert> a) {
        double s = 0;
        for (Py_ssize_t i = 0; i < a.shape(0); ++i)
            s += a(i);
        return s;
    });
}
