// The numbers protocol for numeric parameters, opt-in.
//
//   QUORL_PYTHON_MODULE(m) {
//       quorl::python::enable_number_protocol();
//       ...
//   }
//
// By default integer parameters take int (and bool) objects and floating-point parameters float
// and int objects, nothing else. After enable_number_protocol(), integer parameters also take
// objects with __index__ (NumPy's np.int64, for instance), and floating-point parameters objects
// with __float__ or __index__ (np.float32): the converters are added after the built-in ones, so
// ints and floats convert as before, and values out of range raise OverflowError as for ints.
//
// The setting is process-wide: it applies to every module in the process, from the call on, and
// stays until the process ends. Calling it again does nothing.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python {

QUORL_PYTHON_DECL void enable_number_protocol();

} // namespace quorl::python
