// Functions over the Point class that _shapes exposed: the conversion is found in the runtime's
// registry, which both modules share because they load the same runtime.
#include "shapes.hpp"

#include <quorl/python.hpp>

#include <cmath>

QUORL_PYTHON_MODULE(_measure) {
    using namespace quorl::python;
    def(
        "norm", [](Point const &p) { return std::hypot(p.x, p.y); }, "Distance from the origin.");
    def(
        "mirror", [](Point const &p) { return Point(p.y, p.x); }, "The point mirrored at x = y.");
}
