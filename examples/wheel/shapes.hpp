// The C++ type both modules use; _shapes exposes it, _measure takes it.
#pragma once

struct Point {
    double x = 0, y = 0;
    Point(double x, double y) : x(x), y(y) {}
};
