// wrapper_base: the link from a C++ object to the Python object that owns it, for override lookup.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorl::python {

class override;

namespace detail {

class wrapper_base;
template <class T> void initialize_wrapper(PyObject *owner, T *object) noexcept;
template <class T> PyObject *wrapper_owner(T const *object) noexcept;

// A recorded decision that instances of `type` have no override of a name: the wrapped class's own
// function is what attribute lookup finds along `type`, and that stays so while `type` keeps its
// version tag (a valid tag stands for one state of a class and everything it inherits; `type` is
// always a subclass of `class_object`). Only the instance's own dictionary, in the slot at
// `dict_offset`, can still hold an override then. Written by the runtime, looked up by the inline
// part of wrapper_base::find_override (the tag and the dictionary are the runtime's to read); both
// only with the interpreter lock held.
struct alignas(64) no_override_entry { // one cache line each
    PyTypeObject *type;                // the instance's class; null in an empty entry
    PyTypeObject *class_object;        // the wrapped class
    PyObject *key;                     // the interned name, a reference of the entry's own
    char const *text;                  // the key's UTF-8 text, alive as long as the key
    unsigned int type_version;         // `type`'s version tag when decided, never 0
    int dict_offset;                   // where instances of `type` keep their dictionary, never 0
    // The text padded with NULs when it is shorter than this array; otherwise its first bytes and
    // no NUL, so that no name given as a character array matches.
    char short_text[24];
};

// The decisions, direct-mapped by class and name pointer (a name's text is compared as well,
// since a pointer may be reused for another text).
inline constexpr std::size_t no_override_entries = 256;
QUORL_PYTHON_DECL extern no_override_entry no_override_decisions[no_override_entries];

// Whether the decision `e`, found for the class of `instance` and a name, still holds: the class
// keeps the decision's version tag and the instance's own dictionary lacks the name.
QUORL_PYTHON_DECL bool no_override_holds(no_override_entry const &e, PyObject *instance) noexcept;

inline no_override_entry &no_override_slot(PyTypeObject *type, char const *name) noexcept {
    // Class objects lie about a kilobyte apart, names a few bytes.
    auto const mix =
        (reinterpret_cast<std::uintptr_t>(type) >> 10) ^ reinterpret_cast<std::uintptr_t>(name);
    return no_override_decisions[mix % no_override_entries];
}

// Base of C++ classes whose virtual functions Python subclasses may override. The owner is the
// Python object whose holder owns this C++ object: a borrowed pointer, valid exactly as long as
// this object lives inside it. It is null until the holder attaches it.
class wrapper_base {
protected:
    wrapper_base() noexcept = default;
    // A copy is a different C++ object with no owner of its own yet: it does not inherit the
    // source's owner (which it would outlive), and assignment keeps the target's owner.
    wrapper_base(wrapper_base const &) noexcept {}
    ~wrapper_base() = default;

public:
    wrapper_base &operator=(wrapper_base const &) noexcept { return *this; }

protected:
    // The Python function that replaces the C++ virtual `name`, or an override holding None when
    // Python does not replace it. `class_object` is the Python class of the wrapped C++ class:
    // a method found there (or in its bases) is the C++ implementation itself, not an override.
    // Never throws, never leaves a Python error pending; touches Python only when owned.
    // Needs the interpreter lock whenever the object is owned.
    QUORL_PYTHON_DECL override get_override(char const *name, PyTypeObject *class_object) const;

    // The same, for a name given as a character array (a string literal): a recorded decision
    // for the instance's class and the name is found inline and confirmed by one call into the
    // runtime. (In override.hpp.)
    template <std::size_t N>
    override find_override(char const (&name)[N], PyTypeObject *class_object) const;

private:
    template <class T> friend void initialize_wrapper(PyObject *, T *) noexcept;
    template <class T> friend PyObject *wrapper_owner(T const *) noexcept;

    PyObject *m_instance = nullptr;
};

// Called by holders once the C++ object lives in its Python owner: attaches the owner when the
// held type derives from wrapper_base, does nothing otherwise.
template <class T> inline void initialize_wrapper(PyObject *owner, T *object) noexcept {
    if constexpr (std::is_base_of_v<wrapper_base, T>)
        static_cast<wrapper_base *>(object)->m_instance = owner;
    else
        (void)owner, (void)object;
}

// The Python object that owns `object` (borrowed), or null when T is not a wrapper or the object
// is not owned by Python. To-Python conversion uses it to hand back the existing Python object.
template <class T> inline PyObject *wrapper_owner(T const *object) noexcept {
    if constexpr (std::is_base_of_v<wrapper_base, T>)
        return object ? static_cast<wrapper_base const *>(object)->m_instance : nullptr;
    else
        return (void)object, nullptr;
}

// The Python object that owns the C++ object at `p` when that object is a wrapper owned by
// Python, found through the dynamic type for a polymorphic T; null otherwise (borrowed).
template <class T> inline PyObject *python_owner(T const *p) noexcept {
    if constexpr (std::is_base_of_v<wrapper_base, T>)
        return wrapper_owner(p);
    else if constexpr (std::is_polymorphic_v<T>)
        return p ? wrapper_owner(dynamic_cast<wrapper_base const *>(p)) : nullptr;
    else
        return (void)p, nullptr;
}

} // namespace detail
} // namespace quorl::python
