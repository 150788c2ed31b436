// The C++ classes every binding of the class benchmark exposes.
#pragma once

#include <cmath>

namespace classes_bench {

struct point {
    double x = 0, y = 0;
    point(double x_, double y_) : x(x_), y(y_) {}
    double norm() const { return std::hypot(x, y); }
};

struct derived : point {
    using point::point;
};

inline double dist(point const &p) {
    return p.norm();
}
inline point origin() {
    return point(0, 0);
}

} // namespace classes_bench
