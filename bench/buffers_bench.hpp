// The C++ work every binding of the array benchmark shares: a sum over doubles and a filled
// vector.
#pragma once

#include <cstddef>
#include <vector>

namespace buffers_bench {

inline double sum(double const *p, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

inline std::vector<double> ramp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<double>(i);
    return v;
}

} // namespace buffers_bench
