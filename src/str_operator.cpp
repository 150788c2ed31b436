// The string-stream half of str(self): kept here so the operator header needs only <iosfwd>.
#include "python_compat.hpp"

#include <quorl/python/operators.hpp>

#include "interpreter_lifetime.hpp"

#include <sstream>

namespace quorl::python::detail {

std::string stream_to_string(void (*write)(std::ostream &, void const *), void const *x) {
    std::ostringstream out;
    write(out, x);
    return out.str();
}

PyObject *self_marker() {
    static lifetime_name marker("<quorl.python.self>");
    return marker.get();
}

} // namespace quorl::python::detail
