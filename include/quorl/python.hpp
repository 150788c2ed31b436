// Quorl Python: the umbrella header. Include this one.
#pragma once

#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/module.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/scope.hpp>
#include <quorl/python/self.hpp>
