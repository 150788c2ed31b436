// The C++ work every binding of the array benchmark shares: a sum over doubles and a filled
// vector. Compiled once (buffers_bench.cpp) and linked into each module, so every binding runs
// the same machine code and the rows compare the bindings alone.
#pragma once

#include <cstddef>
#include <vector>

namespace buffers_bench {

double sum(double const *p, std::size_t n);
std::vector<double> ramp(std::size_t n);

} // namespace buffers_bench
