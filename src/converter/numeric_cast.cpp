// The texts of the numeric conversion overflow exceptions.
#include "python_compat.hpp"

#include <quorl/python/converter/numeric_cast.hpp>

namespace quorl::python::converter {

char const *bad_numeric_cast::what() const noexcept {
    return "bad numeric conversion: overflow";
}
char const *positive_overflow::what() const noexcept {
    return "bad numeric conversion: positive overflow";
}
char const *negative_overflow::what() const noexcept {
    return "bad numeric conversion: negative overflow";
}

} // namespace quorl::python::converter
