// The numbers protocol for numeric parameters, opt-in.
//
//   QUORL_PYTHON_MODULE(m) {
//       quorl::python::enable_number_protocol();
//       ...
//   }
//
// By default integer parameters take int (and bool) objects, floating-point parameters float
// and int objects, complex ones complex, float and int, bool ones bool, int and None, nothing
// else. After enable_number_protocol(), the converters below are added after the built-in ones,
// so ints and floats convert as before, and values out of range raise OverflowError as for ints:
//   integers        objects with __index__ (NumPy's np.int64), or with __int__ and no __float__
//                   (a float-like object is never truncated)
//   floating point  objects with __float__ or __index__ (np.float32)
//   complex         objects with __complex__ (np.complex64), __float__ or __index__
//   bool            what an integer parameter takes (np.bool_, np.int64), or an object with only
//                   __bool__; float-like objects stay refused, as floats are
//
// The setting is process-wide: it applies to every module in the process, from the call on, and
// stays until the process ends. Calling it again does nothing.
#pragma once

#include <quorl/python/detail/config.hpp>

namespace quorl::python {

QUORL_PYTHON_DECL void enable_number_protocol();

} // namespace quorl::python
