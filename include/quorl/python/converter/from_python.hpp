// The non-template core of every from-Python conversion.
#pragma once

#include <quorl/python/converter/registration.hpp>

namespace quorl::python::converter {

// Stage 1 of a by-value conversion: finds a way to convert, builds nothing, never raises by
// itself. {null, null} when nothing converts.
QUORL_PYTHON_DECL rvalue_from_python_stage1_data rvalue_from_python_stage1(PyObject *source,
                                                                           registration const &);
// Stage 2: completes the conversion stage 1 found (runs the build step) and returns the address of
// the value; raises the rvalue TypeError when stage 1 found nothing. Call at most once per record.
QUORL_PYTHON_DECL void *rvalue_from_python_stage2(PyObject *source,
                                                  rvalue_from_python_stage1_data &,
                                                  registration const &);
// Both stages for the result of a Python call. On entry data.result holds the address of the
// registration to use. Does not change the count of `source`.
QUORL_PYTHON_DECL void *rvalue_result_from_python(PyObject *source,
                                                  rvalue_from_python_stage1_data &data);

// The address of an existing C++ object of the record's type inside `source`, or null; never
// raises by itself.
QUORL_PYTHON_DECL void *get_lvalue_from_python(PyObject *source, registration const &);

// Whether an rvalue conversion to the record's type exists; a test already in progress for the
// same converter list answers false, which stops cycles of converters that convert by way of
// each other.
QUORL_PYTHON_DECL bool implicit_rvalue_convertible_from_python(PyObject *source,
                                                               registration const &);

// The lvalue TypeErrors for pointer and reference targets. They do not take over `source`.
[[noreturn]] QUORL_PYTHON_DECL void throw_no_pointer_from_python(PyObject *source,
                                                                 registration const &);
[[noreturn]] QUORL_PYTHON_DECL void throw_no_reference_from_python(PyObject *source,
                                                                   registration const &);
// TypeError: the C++ object that argument `position` (from 1) found in stage 1 was taken over or
// destroyed by Python code that ran while the other arguments converted.
[[noreturn]] QUORL_PYTHON_DECL void throw_lost_object(unsigned position);

// Results of Python calls made from C++. Each takes over the reference to `source` and releases
// it before returning, also when it raises. A reference or pointer to an object that only this
// reference keeps alive would dangle: ReferenceError.
QUORL_PYTHON_DECL void *reference_result_from_python(PyObject *source, registration const &);
// None gives a null pointer.
QUORL_PYTHON_DECL void *pointer_result_from_python(PyObject *source, registration const &);
// A null `source` (the call failed) throws error_already_set.
QUORL_PYTHON_DECL void void_result_from_python(PyObject *source);

} // namespace quorl::python::converter

namespace quorl::python {

// `source` when it is an instance of `type` (no count change); otherwise TypeError and
// error_already_set.
QUORL_PYTHON_DECL PyObject *pytype_check(PyTypeObject *type, PyObject *source);

} // namespace quorl::python
