// The current scope: where module bodies bind their functions, classes and values.
#pragma once

#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {
// The process-wide current scope; null outside module initialisation. While non-null it owns one
// reference. Changed only by scope guards.
QUORL_PYTHON_DECL extern PyObject *current_scope;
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
