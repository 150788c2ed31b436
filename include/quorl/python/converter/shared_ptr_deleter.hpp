// The deleter through which a shared_ptr made from a Python object keeps that object alive.
#pragma once

#include <quorl/python/handle.hpp>

namespace quorl::python::converter {

// Holds a reference to the Python owner of the pointee. The call releases it and never deletes
// the C++ object, which dies with its Python owner. Copies and destruction need the interpreter
// lock, like every other release of a Python reference. Once the interpreter has been finalised
// the reference is abandoned rather than released.
class QUORL_PYTHON_DECL shared_ptr_deleter {
public:
    explicit shared_ptr_deleter(handle<> owner);
    shared_ptr_deleter(shared_ptr_deleter const &);
    shared_ptr_deleter &operator=(shared_ptr_deleter const &);
    ~shared_ptr_deleter();

    void operator()(void const *);

    handle<> m_python_object;
};

} // namespace quorl::python::converter
