// The C++ work every benchmark module wraps (declared in core.hpp), compiled once and linked into
// each.
#include "core.hpp"
#include <cmath>

namespace bench {

void f0() {}
int add(int a, int b) {
    return a + b;
}
double scale(double x) {
    return x * 2.5;
}
int kw(int a, int b, int c) {
    return a + 10 * b + 100 * c;
}
std::string concat(std::string const &s) {
    return s + "_suffix";
}

double Point::norm() const {
    return std::sqrt(x * x + y * y);
}
double dist(Point const &p) {
    return p.norm();
}
Point origin() {
    return Point(1.0, 2.0);
}

int g(double) {
    return 1;
}
int g(std::string const &) {
    return 2;
}
int g(Point const &) {
    return 3;
}
int g(int, int) {
    return 4;
}
int g(int) {
    return 5;
}

int h(std::string const &) {
    return 2;
}
int h(Point const &) {
    return 3;
}
int h(Derived const &) {
    return 6;
}
int h(int, int) {
    return 4;
}
int h(int) {
    return 5;
}

} // namespace bench
