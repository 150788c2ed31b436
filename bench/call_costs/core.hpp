// The C++ code every benchmark module wraps. Definitions live in core.cpp
// (compiled once, linked into each module), so no binding can inline them.
#pragma once
#include <string>

namespace bench {

void f0();
int add(int a, int b);
double scale(double x);
int kw(int a, int b, int c); // bound with defaults b=2, c=3
std::string concat(std::string const &s);

struct Point {
    double x, y;
    Point() : x(0.0), y(0.0) {}
    Point(double x_, double y_) : x(x_), y(y_) {}
    double norm() const;
};

struct Derived : Point {
    Derived() = default;
    Derived(double x_, double y_) : Point(x_, y_) {}
};

double dist(Point const &p); // takes a wrapped Point (or Derived)
Point origin();              // returns a new Point by value

// Overload sets.  Each returns a code naming the overload that ran.
// g: double, string, Point, (int,int), int -- called as g(7).
int g(double);
int g(std::string const &);
int g(Point const &);
int g(int, int);
int g(int);
// h: like g, but the double overload is replaced by Derived const&, so that
// no overload except h(int) can accept an int in any library, including
// libraries whose double converter accepts int.
int h(std::string const &);
int h(Point const &);
int h(Derived const &);
int h(int, int);
int h(int);

} // namespace bench
