// To-Python conversion through the registry, the string helpers and the shared_ptr deleter.
#include "python_compat.hpp"

#include <quorl/python/converter/arg_to_python_base.hpp>
#include <quorl/python/converter/builtin_to_python.hpp>
#include <quorl/python/converter/shared_ptr_deleter.hpp>
#include <quorl/python/converter/shared_ptr_from_python.hpp>
#include <quorl/python/errors.hpp>

#include "converter/registry_internal.hpp"

namespace quorl::python::converter {

PyObject *registration::to_python(void const volatile *source) const {
    // Checked before the null test below, so a null pointer to a type without a converter still
    // raises instead of becoming None.
    if (!m_to_python) {
        PyErr_Format(PyExc_TypeError, "No to_python (by-value) converter found for C++ type: %s",
                     m_cpp_type.name());
        note_missing_conversion_header(m_cpp_type.name(), false);
        throw_error_already_set();
    }
    if (!source)
        return Py_NewRef(Py_None);
    // Strips const and volatile from the pointer for the converter's signature.
    return m_to_python(const_cast<void const *>(source));
}

namespace detail {

arg_to_python_base::arg_to_python_base(void const volatile *source, registration const &converters)
    : m_ref(converters.to_python(source)) {}
arg_to_python_base::arg_to_python_base(arg_to_python_base const &) = default;
arg_to_python_base &arg_to_python_base::operator=(arg_to_python_base const &) = default;
arg_to_python_base::~arg_to_python_base() = default;

} // namespace detail

// Passing the length keeps a zero character as a one-character string rather than an empty one.
PyObject *do_return_to_python(char c) {
    return compat::text_from_size(&c, 1);
}

PyObject *do_return_to_python(char const *s) {
    return s ? compat::text_from_string(s) : Py_NewRef(Py_None);
}

// Hands the caller's reference on without adding one, unlike do_arg_to_python() below, which
// leaves the argument's reference alone and returns a new one. Mixing them up would leak or
// release too early.
PyObject *do_return_to_python(PyObject *x) {
    return x ? x : Py_NewRef(Py_None);
}

PyObject *do_arg_to_python(PyObject *x) {
    return Py_NewRef(x ? x : Py_None);
}

shared_ptr_deleter::shared_ptr_deleter(handle<> owner) : m_python_object(std::move(owner)) {}
shared_ptr_deleter::shared_ptr_deleter(shared_ptr_deleter const &) = default;
shared_ptr_deleter &shared_ptr_deleter::operator=(shared_ptr_deleter const &) = default;
shared_ptr_deleter::~shared_ptr_deleter() {
    // A pointer that outlives the interpreter (a C++ static destroyed at exit) must not touch the
    // freed object: its reference is abandoned instead.
    if (!Py_IsInitialized())
        m_python_object.release();
}

// Runs when the last shared_ptr goes. Weak pointers can keep the deleter itself alive longer, so
// the Python object is let go here and not left to the destructor.
void shared_ptr_deleter::operator()(void const *) {
    if (Py_IsInitialized())
        m_python_object.reset();
    else
        m_python_object.release();
}

// The result stores a null pointer yet owns something: shared_ptr calls its deleter for null as
// well, so `source` stays alive until the last copy is gone. Code that tests the pointer itself
// sees it as empty.
std::shared_ptr<void> shared_ownership_of(PyObject *source) {
    return std::shared_ptr<void>(static_cast<void *>(nullptr),
                                 shared_ptr_deleter(handle<>(borrowed(source))));
}

} // namespace quorl::python::converter
