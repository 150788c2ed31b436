// objects::function: the Python function type "Quorl.Python.function" with its overload chain.
#pragma once

#include <quorl/python/object.hpp>
#include <quorl/python/object/py_function.hpp>

#include <cstddef>
#include <utility>

namespace quorl::python {

namespace detail {
// One keyword descriptor: the name of a parameter and its default, if any (an empty handle).
// Copies and destruction are out of line: keyword groups are built once per binding, and inline
// reference counting at every binding site would only make modules bigger and slower to compile.
struct keyword {
    keyword(char const *name_ = nullptr) noexcept : name(name_) {} // NOLINT: implicit on purpose
    QUORL_PYTHON_DECL keyword(keyword const &other) noexcept;
    QUORL_PYTHON_DECL keyword &operator=(keyword const &other) noexcept;
    QUORL_PYTHON_DECL ~keyword();

    char const *name;
    handle<> default_value;
};

// Makes `new_reference` the default of k; a null pointer (a failed conversion) throws
// error_already_set and leaves k as it was.
QUORL_PYTHON_DECL void set_default(keyword &k, PyObject *new_reference);
} // namespace detail

namespace objects {

class doc_signature_builder;
class call_arguments;
struct function_type_slots;

// A function object. Allocated with the Python cycle collector's allocator (the class's own
// operator new) so that defaults and docstrings that refer back to it can be collected; born with
// one reference, which belongs to whoever receives the creating call's result.
class QUORL_PYTHON_DECL function {
public:
    // Takes over the implementation held by `caller`. `names` null: no keyword table; otherwise
    // `count` descriptors naming the last `count` parameters (count 0: a raw function).
    function(py_function const &caller, detail::keyword const *names, unsigned count);
    ~function();
    function(function const &) = delete;
    function &operator=(function const &) = delete;

    static void *operator new(std::size_t size);
    static void operator delete(void *p) noexcept;

    // The dispatcher: returns a new reference, or null when an overload raised; throws
    // error_already_set with the argument error set when no overload accepts.
    PyObject *call(PyObject *args, PyObject *keywords) const;

    // The same dispatch for a call without an argument tuple; kwnames is a tuple of names or null.
    PyObject *call_vector(PyObject *const *argv, std::size_t nargs, PyObject *kwnames) const;

    // Binds `attribute` into `name_space` as `name` (overload chaining, operator fallback,
    // docstring composition for function objects). Throws error_already_set on failure.
    static void add_to_namespace(api::object const &name_space, char const *name,
                                 api::object const &attribute);
    static void add_to_namespace(api::object const &name_space, char const *name,
                                 api::object const &attribute, char const *doc);

    api::object const &doc() const noexcept { return m_doc; }
    void doc(api::object const &new_doc) { m_doc = new_doc; }
    api::object const &name() const noexcept { return m_name; }
    api::object const &get_namespace() const noexcept { return m_namespace; }

    PyObject *as_object() noexcept { return &m_header; }
    // Where the type finds an object's vectorcall entry.
    static Py_ssize_t vectorcall_offset() noexcept;
    static function *from_object(PyObject *p) noexcept { return reinterpret_cast<function *>(p); }

private:
    // Tries the overloads from `first` on; raises the argument error (listing the whole chain)
    // when none accepts.
    PyObject *dispatch(call_arguments &arguments, function const *first) const;
    PyObject *call_vector_from(function const *first, PyObject *const *argv, std::size_t nargs,
                               PyObject *kwnames) const;
    PyObject *call_positional_from(function const *first, PyObject *const *argv,
                                   std::size_t nargs) const;
    // Raises "Quorl.Python.ArgumentError" listing the positional arguments' types; never returns.
    [[noreturn]] void argument_error(PyObject *const *args, std::size_t n_args) const;
    // Whether an overload of the chain has an array (buffer) parameter.
    bool takes_arrays() const;
    // One line per overload for the argument error: "name(type, type x=1)".
    api::object signature(bool show_return_type = false) const;
    api::object signatures(bool show_return_type = false) const;
    void add_overload(function *overload);
    function *next_overload() const noexcept { return from_object(m_next_overload.get()); }
    bool chain_contains(function const *f) const noexcept;

    friend class doc_signature_builder;
    friend struct function_type_slots;

    PyObject m_header; // the object header; a function is pointer-interconvertible with it
    py_function m_caller;
    handle<> m_next_overload; // a function object; owns one reference
    api::object m_name;
    api::object m_namespace;
    api::object m_doc;
    api::object m_keyword_table;
    unsigned m_default_count;
    // Cached facts about m_caller (they never change) and the vectorcall entry of this object.
    unsigned m_min_arity;
    unsigned m_max_arity;
    bool m_positional_only;
    PyObject *(*m_vectorcall)(PyObject *, PyObject *const *, std::size_t, PyObject *);
};

// Free forms of function::add_to_namespace.
QUORL_PYTHON_DECL void add_to_namespace(api::object const &name_space, char const *name,
                                        api::object const &attribute);
QUORL_PYTHON_DECL void add_to_namespace(api::object const &name_space, char const *name,
                                        api::object const &attribute, char const *doc);

// A new function object over `caller` with the descriptors [keywords.first, keywords.second).
QUORL_PYTHON_DECL api::object
function_object(py_function const &caller,
                std::pair<detail::keyword const *, detail::keyword const *> const &keywords);
// A new function object without a keyword table.
QUORL_PYTHON_DECL api::object function_object(py_function const &caller);
// The same as a handle owning the only reference.
QUORL_PYTHON_DECL handle<> function_handle_impl(py_function const &caller);

} // namespace objects

namespace detail {
// A function object whose caller receives keyword arguments untouched (empty keyword table).
QUORL_PYTHON_DECL api::object make_raw_function(objects::py_function caller);
// Binds into the current scope; throws error_already_set on failure.
QUORL_PYTHON_DECL void scope_setattr_doc(char const *name, api::object const &attribute,
                                         char const *doc);
// Makes a function object over `caller` (taken over at once, also when this throws) with the
// descriptors [first, last) (no keyword table when first is null) and binds it into the current
// scope as `name`: def()'s one runtime call.
QUORL_PYTHON_DECL void scope_def(char const *name, objects::py_function_impl_base *caller,
                                 keyword const *first, keyword const *last, char const *doc);
// Sets RuntimeError "Pure virtual function called" and throws error_already_set.
[[noreturn]] QUORL_PYTHON_DECL void pure_virtual_called();
} // namespace detail

} // namespace quorl::python
