// Quorl Python: the umbrella header. Include this one.
#pragma once

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/arg_to_python_base.hpp>
#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/converter/shared_ptr_deleter.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/dict.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/exec.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/import.hpp>
#include <quorl/python/list.hpp>
#include <quorl/python/long.hpp>
#include <quorl/python/module.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/scope.hpp>
#include <quorl/python/self.hpp>
#include <quorl/python/slice.hpp>
#include <quorl/python/str.hpp>
#include <quorl/python/tuple.hpp>
#include <quorl/python/type_id.hpp>
