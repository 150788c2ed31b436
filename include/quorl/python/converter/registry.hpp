// The process-wide converter registry: one record per C++ type, created on first lookup.
#pragma once

#include <quorl/python/converter/registration.hpp>

namespace quorl::python::converter::registry {

// The record of t, created empty if absent. Records live, at the same address, until exit.
QUORL_PYTHON_DECL registration const &lookup(type_info t);
// As lookup; a record created here is marked as that of a shared-ownership pointer type.
QUORL_PYTHON_DECL registration const &lookup_shared_ptr(type_info t);
// The record of t, or null; never creates one.
QUORL_PYTHON_DECL registration const *query(type_info t);

// The to-Python function of t. A second registration of another function warns and is ignored;
// when the warning filters turn the warning into an error, error_already_set is thrown (the
// record is unchanged). Registering a converter that is already there, with the same functions,
// changes nothing (a module initialised again, in a new interpreter lifetime, does that).
QUORL_PYTHON_DECL void insert(to_python_function convert, type_info t,
                              pytype_function pytype = nullptr);
// An lvalue converter of t, at the head of the lvalue list and (without build step) of the
// rvalue list.
QUORL_PYTHON_DECL void insert(convertible_function locate, type_info t,
                              pytype_function pytype = nullptr);
// An rvalue converter of t, tried before those already present.
QUORL_PYTHON_DECL void insert(convertible_function check, constructor_function build, type_info t,
                              pytype_function pytype = nullptr);
// An rvalue converter of t, tried after those already present.
QUORL_PYTHON_DECL void push_back(convertible_function check, constructor_function build,
                                 type_info t, pytype_function pytype = nullptr);

// Forgets t's to-Python function and name, so that another can be registered: a container type
// exposed as a class replaces its by-value conversion to a Python list or dict.
QUORL_PYTHON_DECL void forget_value_to_python(type_info t);
// The name signatures show for t (see registration::python_name); the first one set stays.
QUORL_PYTHON_DECL void set_python_name(type_info t, python_name_function name);

} // namespace quorl::python::converter::registry
