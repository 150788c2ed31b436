// The object protocol: attributes, items and slices of any Python object.
// Every function calls the C API directly; a failure throws error_already_set with the
// interpreter's error left pending. Arguments' reference counts never change; object results are
// new references owned by the returned api::object.
#pragma once

#include <quorl/python/object_core.hpp>

namespace quorl::python::api {

QUORL_PYTHON_DECL object getattr(object const &target, object const &key);
// Returns `default_` when the lookup raises AttributeError (or a subclass); other errors throw.
QUORL_PYTHON_DECL object getattr(object const &target, object const &key, object const &default_);
QUORL_PYTHON_DECL object getattr(object const &target, char const *key);
QUORL_PYTHON_DECL object getattr(object const &target, char const *key, object const &default_);

QUORL_PYTHON_DECL void setattr(object const &target, object const &key, object const &value);
QUORL_PYTHON_DECL void setattr(object const &target, char const *key, object const &value);
QUORL_PYTHON_DECL void delattr(object const &target, object const &key);
QUORL_PYTHON_DECL void delattr(object const &target, char const *key);

QUORL_PYTHON_DECL object getitem(object const &target, object const &key);
QUORL_PYTHON_DECL void setitem(object const &target, object const &key, object const &value);
QUORL_PYTHON_DECL void delitem(object const &target, object const &key);

// Slices; an empty handle leaves that end of the slice open.
QUORL_PYTHON_DECL object getslice(object const &target, handle<> const &begin,
                                  handle<> const &end);
QUORL_PYTHON_DECL void setslice(object const &target, handle<> const &begin, handle<> const &end,
                                object const &value);
QUORL_PYTHON_DECL void delslice(object const &target, handle<> const &begin, handle<> const &end);

} // namespace quorl::python::api
