// The numeric conversion overflow exceptions, translated to OverflowError at the boundaries.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <typeinfo>

namespace quorl::python::converter {

// Common base of the overflow exceptions a numeric conversion throws when a value does not fit.
class QUORL_PYTHON_DECL bad_numeric_cast : public std::bad_cast {
public:
    char const *what() const noexcept override;
};

class QUORL_PYTHON_DECL positive_overflow : public bad_numeric_cast {
public:
    char const *what() const noexcept override;
};

class QUORL_PYTHON_DECL negative_overflow : public bad_numeric_cast {
public:
    char const *what() const noexcept override;
};

} // namespace quorl::python::converter
