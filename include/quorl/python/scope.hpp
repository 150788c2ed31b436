// The current scope: where module bodies bind their functions, classes and values.
#pragma once

#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {
// The current scope of the calling thread; null outside module initialisation. While non-null it
// owns one reference. Changed only by scope guards. Each thread has its own: a module body that
// runs Python code lets other threads run, and a module they import meanwhile must not bind into
// this thread's module (nor restore its scope under it).
QUORL_PYTHON_DECL extern thread_local PyObject *current_scope;
} // namespace detail

// A guard over the current scope. scope() refers to the current scope (None when there is none)
// and leaves it alone; scope(obj) makes obj current until the guard is destroyed.
class QUORL_PYTHON_DECL scope : public api::object {
public:
    scope();
    explicit scope(api::object const &new_scope);
    ~scope();

    // Makes the module "<this module>.<name>" (docstring `doc`, may be null), binds it here under
    // `name` and enters it in sys.modules. Raises TypeError when this scope is not a module,
    // ValueError for an empty or dotted name, RuntimeError when `name` is already taken here.
    api::object def_submodule(char const *name, char const *doc = nullptr) const;

    scope(scope const &) = delete;
    scope &operator=(scope const &) = delete;

private:
    PyObject *m_previous_scope;
};

// scope().def_submodule(name, doc): a submodule of the current module.
QUORL_PYTHON_DECL api::object def_submodule(char const *name, char const *doc = nullptr);

namespace detail {
// Raises RuntimeError naming both sides when `name` in `name_space` already holds something
// other than None: a second registration under a taken name would silently replace the first.
// `what` says what was being registered ("the function", "the exception", ...).
QUORL_PYTHON_DECL void refuse_taken_name(api::object const &name_space, char const *name,
                                         char const *what);
} // namespace detail

} // namespace quorl::python
