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

    scope(scope const &) = delete;
    scope &operator=(scope const &) = delete;

private:
    PyObject *m_previous_scope;
};

} // namespace quorl::python
