// The shared C++ work of the array benchmark (see buffers_bench.hpp).
#include "buffers_bench.hpp"

namespace buffers_bench {

double sum(double const *p, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

std::vector<double> ramp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<double>(i);
    return v;
}

} // namespace buffers_bench
