// What the runtime does when the interpreter that uses it is finalised.
#pragma once

#include "python_compat.hpp"

#include <quorl/python/detail/compat.hpp>

namespace quorl::python::detail {

// Called whenever the runtime records a Python object for later lifetimes (a class object in
// the registry). Arranges, once per interpreter lifetime, that when the interpreter has been
// finalised the registry forgets those objects: an embedding program that starts the
// interpreter again gets the classes its modules make anew, never those of a finalised one.
void watch_interpreter_lifetime() noexcept;

// Caches keyed by class objects and their version tags; emptied when the interpreter has been
// finalised, since a later lifetime may give a new class the address and tag of a finalised one.
void forget_override_decisions() noexcept;

// Forgets the exception classes of register_exception (errors.cpp): their translators then
// translate nothing until their module makes the class again.
void retire_exception_classes() noexcept;

// Counts the interpreter lifetimes that have ended since the process started (while watched): an
// object cached for "the" interpreter is valid only while this count is the one it was made at.
unsigned finished_interpreter_lifetimes() noexcept;

// Readies the runtime's static type `t` in the running interpreter lifetime (see
// ready_static_type in capi.hpp, which calls this only when `t` is not ready). Before the first
// readying the type is recorded as the library made it; when the interpreter has been finalised
// it is put back in that state, so the next lifetime readies it anew and nothing it holds
// (dictionary, bases, method resolution order, subclasses) is of a finalised interpreter.
bool ready_static_type_in_lifetime(PyTypeObject &t, PyTypeObject *metatype,
                                   PyTypeObject *base) noexcept;

// Has `forget` run after each finalisation of the interpreter, from the end of the running
// lifetime on (no Python call may be made there): for state that holds Python objects and cannot
// be a lifetime_object. Registering the same function again changes nothing.
void forget_at_finalisation(void (*forget)() noexcept) noexcept;

// Keeps `p` (an object, or memory of one, of an interpreter that has been finalised) reachable
// to the end of the process without ever releasing it; null is ignored.
void abandon(void *p) noexcept;

// Forgets the object of every lifetime_object (after finalisation: no Python call is made).
void forget_lifetime_objects() noexcept;

// A Python object the runtime keeps for the rest of the interpreter lifetime it was made in:
// forgotten when that interpreter has been finalised (never released: its memory belonged to
// the finalised interpreter), so each lifetime makes its own. Constant-initialised, with a
// trivial destructor: usable as a static of any storage duration. Only used with the GIL held.
class lifetime_object {
public:
    constexpr lifetime_object() noexcept = default;
    // Borrowed; null before keep() in this lifetime.
    PyObject *get() const noexcept { return m_object; }
    // Keeps the new reference `o` (not null) until the interpreter is finalised.
    void keep(PyObject *o) noexcept;

private:
    friend void forget_lifetime_objects() noexcept;
    PyObject *m_object = nullptr;
    lifetime_object *m_next = nullptr;
    bool m_listed = false;
};

// The interned str of `text` (a string literal), made once per interpreter lifetime. Borrowed;
// null with the Python error set when it cannot be made.
class lifetime_name {
public:
    constexpr explicit lifetime_name(char const *text) noexcept : m_text(text) {}
    PyObject *get() noexcept {
        PyObject *o = m_object.get();
        return o ? o : make();
    }

private:
    PyObject *make() noexcept;
    char const *m_text;
    lifetime_object m_object;
};

} // namespace quorl::python::detail

namespace quorl::python::objects {

// Empties the per-class creation cache of class_types.cpp (keyed by class objects and their
// version tags, like the override decisions).
void forget_creation_states() noexcept;

} // namespace quorl::python::objects
