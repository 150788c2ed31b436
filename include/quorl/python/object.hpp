// api::object with its protocol, operators and proxies: include this rather than the parts.
#pragma once

#include <quorl/python/object_core.hpp>
#include <quorl/python/object_operators.hpp>
#include <quorl/python/object_protocol.hpp>
#include <quorl/python/proxy.hpp>
