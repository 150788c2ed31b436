// Python's built-in functions for any object: repr, hash, isinstance, print and globals.
#pragma once

#include <quorl/python/args.hpp>
#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/dict.hpp>
#include <quorl/python/str.hpp>
#include <quorl/python/type.hpp>

#include <type_traits>

namespace quorl::python {

namespace detail {
// builtins.<name>, looked up at each call (so a replaced builtin is honoured).
QUORL_PYTHON_DECL api::object builtin(char const *name);
} // namespace detail

// repr(o): PyObject_Repr; an error in __repr__ throws error_already_set.
QUORL_PYTHON_DECL str repr(api::object const &o);
// hash(o): TypeError for an unhashable object.
QUORL_PYTHON_DECL Py_ssize_t hash(api::object const &o);
// isinstance(o, t): t a type or a tuple of types; __instancecheck__ runs as in Python.
QUORL_PYTHON_DECL bool isinstance(api::object const &o, api::object const &type_or_tuple);
// isinstance(o, T): the value class's own check for list, dict, callable, ... (no Python code
// runs), otherwise isinstance(o, type::of<T>()): TypeError when T has no Python type.
template <class T> bool isinstance(api::object const &o) {
    using bare = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (converter::is_object_manager_v<bare>)
        return converter::object_manager_traits<bare>::check(o.ptr());
    else
        return isinstance(o, type::of<bare>());
}
// The globals of the Python code running (the caller of a bound function), or __main__'s
// dictionary when none runs (an embedding program).
QUORL_PYTHON_DECL dict globals();

// print(...) as in Python, to sys.stdout as it is at the call: print("a", 1, arg("sep") = ", ",
// arg("end") = "") writes "a, 1"; file and flush keywords too. Values convert from C++ first.
template <class... A> void print(A const &...args) {
    detail::builtin("print")(args...);
}

} // namespace quorl::python
