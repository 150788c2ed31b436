// The built-in from-Python converters: their installation and the range check they share with
// the argument readers of bound functions.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/converter/numeric_cast.hpp>

#include <limits>
#include <string>

namespace quorl::python::converter {

void install_builtin_converters();

// The characters of the str object `text` as a std::wstring; throws error_already_set on failure.
std::wstring wstring_of_text(PyObject *text);

// The range check of a narrowing conversion between integers of the same signedness. A
// comparison that cannot fail, because the source range lies inside the target's, is not made.
template <class Target, class Source> inline Target narrow(Source v) {
    using target = std::numeric_limits<Target>;
    using source = std::numeric_limits<Source>;
    static_assert(target::is_signed == source::is_signed, "narrowing keeps the signedness");
    if constexpr (source::is_signed && source::min() < target::min()) {
        if (v < static_cast<Source>(target::min()))
            throw negative_overflow();
    }
    if constexpr (source::max() > target::max()) {
        if (v > static_cast<Source>(target::max()))
            throw positive_overflow();
    }
    return static_cast<Target>(v);
}

} // namespace quorl::python::converter
