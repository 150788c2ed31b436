// The string-stream half of str(self): kept here so the operator header needs only <iosfwd>.
#include <quorl/python/operators.hpp>

#include <sstream>

namespace quorl::python::detail {

std::string stream_to_string(void (*write)(std::ostream &, void const *), void const *x) {
    std::ostringstream out;
    write(out, x);
    return out.str();
}

} // namespace quorl::python::detail
