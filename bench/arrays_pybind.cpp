// The per-call array benchmark bound with pybind11: its Eigen Ref and a force-cast array_t.
#include <pybind11/eigen.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace pb = pybind11;

PYBIND11_MODULE(arrays_pybind, m) {
    m.def("ref_sum", [](Eigen::Ref<Eigen::MatrixXd const> m) { return m.sum(); });
    m.def("converted_sum", [](pb::array_t<double, pb::array::c_style | pb::array::forcecast> a) {
        double s = 0;
        auto r = a.unchecked<1>();
        for (pb::ssize_t i = 0; i < r.shape(0); ++i)
            s += r(i);
        return s;
    });
}
