// The per-type record of the converter registry and its two converter lists.
#pragma once

#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/type_id.hpp>

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace quorl::python {
class instance_holder;
}

namespace quorl::python::converter {

// Converter function types. All are plain function pointers with no state behind them.
using convertible_function = void *(*)(PyObject *); // lvalue locator or rvalue check
using constructor_function = void (*)(PyObject *,
                                      rvalue_from_python_stage1_data *); // rvalue build
using pytype_function = PyTypeObject const *(*)();      // Python type, for signatures
using to_python_function = PyObject *(*)(void const *); // new reference, or null + error
using python_name_function = PyObject *(*)(); // a new str naming the type in Python, or null

// The name function of a value class's object-manager traits: their python_name() when they have
// one (a protocol such as "typing.Callable" that no single type object names), else null.
template <class Traits, class = void> struct traits_python_name {
    static constexpr python_name_function value = nullptr;
};
template <class Traits>
struct traits_python_name<Traits, std::void_t<decltype(&Traits::python_name)>> {
    static constexpr python_name_function value = &Traits::python_name;
};
template <class Traits> constexpr python_name_function python_name_of_traits() {
    return traits_python_name<Traits>::value;
}

// One node of the lvalue list: finds an existing C++ object inside a Python object.
struct lvalue_link {
    convertible_function locate;
    lvalue_link *next;
};

// One node of the rvalue list: a check, its build step (null when the check's value is itself
// the address of the value) and the Python type it expects (may be null).
struct rvalue_from_python_chain {
    convertible_function check;
    constructor_function build;
    pytype_function pytype;
    rvalue_from_python_chain *next;
};

// Everything the library knows about converting one C++ type. Records live in the registry
// until the process ends and keep their address; only m_cpp_type never changes.
struct QUORL_PYTHON_DECL registration {
    explicit registration(type_info target, bool is_shared_ptr = false);
    ~registration();
    registration(registration const &) = delete;
    registration &operator=(registration const &) = delete;

    // The Python type from-Python conversion expects: the class object, or the one type that
    // every rvalue converter's getter agrees on; null otherwise.
    PyTypeObject const *expected_from_python_type() const;
    // The Python type to-Python conversion produces: the class object, or the registered getter's.
    PyTypeObject const *to_python_target_type() const;
    // The registered class object (no new reference), or TypeError and error_already_set.
    PyTypeObject *get_class_object() const;
    // A new reference for the C++ value at `source` (None for null), or null with the error set;
    // TypeError and error_already_set when the type has no to-Python function.
    PyObject *to_python(void const volatile *source) const;
    // The name signatures show for the type ("list[int]"): a new str, or null (no error) when
    // the type has no name of its own and signatures name its Python type instead.
    PyObject *python_name() const { return m_python_name ? m_python_name() : nullptr; }

    type_info const m_cpp_type;
    lvalue_link *m_lvalue_links = nullptr;
    rvalue_from_python_chain *m_rvalue_links = nullptr;
    PyTypeObject *m_python_class = nullptr;
    to_python_function m_to_python = nullptr;
    pytype_function m_to_python_pytype = nullptr;
    python_name_function m_python_name = nullptr;
    bool m_for_shared_ptr = false;
    // Whether m_rvalue_links holds exactly one converter (for a built-in type: the built-in one
    // alone, the condition of the built-in rules), kept by the registry as the list changes.
    bool m_one_rvalue_converter = false;
    // A shortcut around the holder search for the commonest argument, an object of exactly
    // m_python_class: when its newest holder's dynamic type is m_exact_holder_type, the C++ object
    // is where m_exact_held says. Null when the class has no such holder.
    std::type_info const *m_exact_holder_type = nullptr;
    void *(*m_exact_held)(instance_holder *) = nullptr;
    // Where m_exact_held finds the object, in bytes from the holder: the same for every holder
    // of that one type, so it is noted at the first conversion and then read without a call.
    // Zero until then.
    mutable std::ptrdiff_t m_exact_held_offset = 0;
};

inline bool operator<(registration const &a, registration const &b) {
    return a.m_cpp_type < b.m_cpp_type;
}

} // namespace quorl::python::converter
