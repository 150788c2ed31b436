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
    // A str: why the default given could not be converted (no converter for its C++ type yet).
    // The function these keywords are given to refuses to be bound, naming itself and the keyword.
    handle<> default_error;
    unsigned char flags = 0; // keyword_flags
};

// The parameter kinds a keyword group marks: pos_only() after a parameter makes it and every one
// before it positional-only; kw_only() before one makes it and every later one keyword-only.
// arg("x").noconvert() and arg("x").none(false) mark the parameter itself.
enum keyword_flags : unsigned char {
    ends_positional_only = 1,
    starts_keyword_only = 2,
    converts_exactly = 4, // only objects of the parameter's Python type (or a subclass)
    refuses_none = 8,     // None is refused
};

// Makes `new_reference` the default of k. A null pointer is a failed conversion: a TypeError (a
// type without a to-Python converter) is recorded in k as its default_error, to be reported with
// the function's name when it is bound; any other error throws error_already_set and leaves k as
// it was.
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
    bool has_converting_array_parameter() const;
    PyObject *call_vector_from(function const *first, PyObject *const *argv, std::size_t nargs,
                               PyObject *kwnames) const;
    PyObject *call_positional_from(function const *first, PyObject *const *argv,
                                   std::size_t nargs) const;
    // Raises "Quorl.Python.ArgumentError" listing the positional arguments' types, with notes
    // saying why each overload refused the arguments; never returns.
    [[noreturn]] void argument_error(call_arguments const &arguments) const;
    [[noreturn]] void argument_error(PyObject *const *args, std::size_t n_args) const;
    // Why this overload refuses the arguments, as a note line.
    api::object rejection(call_arguments const &arguments) const;
    // Lays out the arguments of an overload with parameter kinds or star parameters; false when
    // they do not fit, with `why` (if given) set to the reason.
    bool lay_out_kinds(call_arguments const &arguments, PyObject **slots, handle<> &extra_args,
                       handle<> &extra_keywords, api::object *why) const;
    bool options_allow(PyObject *const *slots, unsigned regular, api::object *why) const;
    PyObject *call_with_kinds(call_arguments const &arguments, py_function_impl_base &inner) const;
    friend class kinds_caller;

public:
    // inspect.Signature of this overload, and the signatures of the whole chain.
    api::object python_signature() const;
    api::object python_signatures() const;
    // The parameter kinds: the first index that may be given by keyword, the first keyword-only
    // index, and the star parameters (star_parameter bits) at the end.
    unsigned first_keyword() const noexcept { return m_first_keyword; }
    unsigned first_keyword_only() const noexcept { return m_first_keyword_only; }
    unsigned star() const noexcept { return m_star; }
    bool is_method() const noexcept { return m_method; }
    void is_method(bool method) noexcept { m_method = method; }
    function *next() const noexcept { return next_overload(); }
    py_function const &caller() const noexcept { return m_caller; }
    api::object const &keyword_table() const noexcept { return m_names; }

    // Whether an overload of the chain has an array (buffer) parameter.
    bool takes_arrays() const;

private:
    // One line per overload for the argument error: "name(type, type x=1)".
    api::object signature(bool show_return_type = false) const;
    api::object signatures(bool show_return_type = false) const;
    void add_overload(function *overload);
    function *next_overload() const noexcept { return from_object(m_next_overload.get()); }
    bool chain_contains(function const *f) const noexcept;

    friend class doc_signature_builder;
    // Names an accessor of a class without binding it (detail::class_accessor).
    friend api::object class_accessor(api::object const &, char const *, py_function const &);
    // Sets the "__doc__" of a bound object as the docstring options say.
    static void set_composed_doc(PyObject *attr, char const *doc);
    friend struct function_type_slots;
    friend void refuse_unconvertible_defaults(api::object const &function);

    PyObject m_header; // the object header; a function is pointer-interconvertible with it
    py_function m_caller;
    handle<> m_next_overload; // a function object; owns one reference
    api::object m_name;
    api::object m_namespace;
    api::object m_doc;
    // What dispatch reads: the keyword table, or for a function with kinds an empty one, which
    // hands it every call untouched (its caller lays the arguments out).
    api::object m_keyword_table;
    // None, or a str saying which keyword's default could not be converted, and why.
    api::object m_default_error;
    api::object m_names; // the keyword table itself, for signatures and the kinds layout
    // None, or a bytes object of one converts_exactly | refuses_none set per parameter.
    api::object m_argument_options;
    unsigned m_default_count;
    // Cached facts about m_caller (they never change) and the vectorcall entry of this object.
    unsigned m_min_arity;
    unsigned m_max_arity;
    // The largest argument count the arity checks let through: m_max_arity, or every count for a
    // function with star parameters.
    unsigned m_max_count;
    bool m_positional_only;
    bool m_kinds; // parameter kinds, star parameters or options: laid out by kinds_caller
    bool m_signature_kinds; // parameter kinds or star parameters: signatures show them
    bool m_method;
    unsigned char m_star;
    unsigned m_first_keyword;
    unsigned m_first_keyword_only;
    PyObject *(*m_vectorcall)(PyObject *, PyObject *const *, std::size_t, PyObject *);
    // m_caller when the runtime converts its arguments by table, called without a virtual call.
    table_caller const *m_table = nullptr;
    // Its fast path (table_caller::fast_invoke) and callable, or null.
    table_caller::invoke_function m_fast_invoke = nullptr;
    void const *m_fast_callable = nullptr;

    // One positional attempt of this overload's caller: the three outcomes of call_vector, where
    // a table caller reports arguments that do not fit as table_caller::refused().
    PyObject *attempt(PyObject *const *argv, std::size_t nargs) const {
        return m_table ? m_table->attempt(argv, nargs) : m_caller.call_vector(argv, nargs);
    }
    // The same with the three outcomes of call_vector only.
    PyObject *call_caller(PyObject *const *argv, std::size_t nargs) const {
        PyObject *result = attempt(argv, nargs);
        return result == table_caller::refused() ? nullptr : result;
    }
};

// Free forms of function::add_to_namespace.
QUORL_PYTHON_DECL void add_to_namespace(api::object const &name_space, char const *name,
                                        api::object const &attribute);
QUORL_PYTHON_DECL void add_to_namespace(api::object const &name_space, char const *name,
                                        api::object const &attribute, char const *doc);

// For a function object that is used without being bound by name (make_function): throws the
// TypeError of a keyword default that could not be converted, naming the keyword.
QUORL_PYTHON_DECL void refuse_unconvertible_defaults(api::object const &function);

// A new function object over `caller` with the descriptors [keywords.first, keywords.second).
// A default that could not be converted is reported when the function is bound by name.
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
// The same into the namespace `name_space` (a class, for its methods and constructors); into the
// current scope when it is null.
QUORL_PYTHON_DECL void namespace_def(PyObject *name_space, char const *name,
                                     objects::py_function_impl_base *caller, keyword const *first,
                                     keyword const *last, char const *doc);
// Binds `attribute` into `name_space` (the current scope when null) as add_to_namespace does.
QUORL_PYTHON_DECL void namespace_setattr_doc(PyObject *name_space, char const *name,
                                             api::object const &attribute, char const *doc);
// A function object over `caller` (taken over at once) named `name` of the class `cls`, as
// errors and signatures show it, without being bound into any dictionary: the getters and
// setters of properties. A function named so cannot join or take over overloads.
QUORL_PYTHON_DECL api::object class_accessor(api::object const &cls, char const *name,
                                             objects::py_function_impl_base *caller);
// Sets RuntimeError "Pure virtual function called" and throws error_already_set.
[[noreturn]] QUORL_PYTHON_DECL void pure_virtual_called();
} // namespace detail

} // namespace quorl::python
