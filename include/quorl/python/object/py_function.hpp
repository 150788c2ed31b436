// The type-erased caller interface that every wrapped C++ callable implements, and its owner.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace quorl::python::converter {
struct registration;
}

namespace quorl::python::objects {

// One position of a caller's signature: entry 0 is the result, entries 1..n the parameters.
struct signature_entry {
    char const *type_name;                 // printable C++ type name; null ends an array
    PyTypeObject const *(*pytype_query)(); // Python type expected or produced; may be null
    bool lvalue;                           // binds to a modifiable C++ reference
    // The type's own Python name ("list[int]") as a new str, or null (no error): signatures then
    // show the Python type's name. May itself be null.
    PyObject *(*python_name)() = nullptr;
};

// The star parameters a signature ends with: star_args (a tuple of the extra positional
// arguments) and star_kwargs (a dictionary of the extra keyword arguments).
enum star_parameter : unsigned char { star_positional = 1, star_keywords = 2 };
template <class T> struct star_parameter_of : std::integral_constant<unsigned, 0> {};

struct signature_info {
    signature_entry const *elements;     // result, parameters, then a null type_name
    signature_entry const *return_entry; // the result as the result conversion produces it
    unsigned star = 0;                   // star_parameter bits
};

// Fills in the type names of a signature array whose entries 0..n-1 describe the types at
// types[0..n-1], once (later calls find them filled), and returns the array as signature_info.
QUORL_PYTHON_DECL signature_info named_signature(signature_entry *elements,
                                                 std::type_info const *const *types,
                                                 std::size_t n);

// The caller interface. A call returns one of three outcomes, which dispatch tells apart:
//  - a new reference: the call succeeded;
//  - null with a Python exception pending: the call was attempted and failed;
//  - null with no exception pending: the arguments do not fit; nothing was called.
struct QUORL_PYTHON_DECL py_function_impl_base {
    py_function_impl_base() = default;
    py_function_impl_base(py_function_impl_base const &) = default;
    py_function_impl_base &operator=(py_function_impl_base const &) = default;
    virtual ~py_function_impl_base();

    // args is the tuple of positional arguments; keywords a dictionary or null.
    virtual PyObject *operator()(PyObject *args, PyObject *keywords) = 0;
    virtual unsigned min_arity() const = 0;
    // All bits set marks a raw function that takes any argument list.
    virtual unsigned max_arity() const;
    virtual signature_info signature() const = 0;

    // The call without an argument tuple: argv[0..nargs) are borrowed, nargs lies between the
    // arities, and there are no keywords. Same three outcomes. The default builds the tuple and
    // calls operator() with null keywords; callers that index their arguments override it.
    virtual PyObject *call_vector(PyObject *const *argv, std::size_t nargs);
    // True when the caller never reads its keywords argument, so dispatch may call call_vector
    // with arguments it laid out itself instead of building a tuple. The default is false.
    virtual bool positional_only() const noexcept;
    // The index of the first of argv[0..nargs) that the conversions refuse, -1 when all convert,
    // -2 when the caller cannot tell. Only the argument error asks, so nothing is computed on a
    // successful call. The default cannot tell.
    virtual int rejected_argument(PyObject *const *argv, std::size_t nargs);
};

// The base of callers with a fixed number of positional arguments and no keyword handling of
// their own: the tuple entry unpacks into call_vector, so a caller implements call_vector and
// signature only.
class QUORL_PYTHON_DECL positional_caller : public py_function_impl_base {
public:
    explicit positional_caller(unsigned arity) noexcept : m_arity(arity) {}

    PyObject *operator()(PyObject *args, PyObject *keywords) final;
    unsigned min_arity() const final;
    bool positional_only() const noexcept final;

protected:
    unsigned arity() const noexcept { return m_arity; }

private:
    unsigned m_arity;
};

// How the runtime converts one parameter of a table caller (the header layer chooses the kind
// by the parameter's type, as arg_from_python does).
enum class parameter_kind : unsigned char {
    value,     // T, T const&: stage 1 and 2 by value, built in the call's own storage
    reference, // T&: an existing C++ object
    pointer,   // T*: an existing C++ object, or None for a null pointer
    raw,       // PyObject*: the argument itself
    typed,     // any other type: its own converter, asked through the entry's accepts
};

// The conversion of one parameter type: constant data, one per type and module.
struct parameter_entry {
    converter::registration const &(*converters)(); // the record, read once per caller
    void (*destroy)(void *value);                   // null when the value type is trivial
    bool (*accepts)(PyObject *argument);            // stage 1 of a typed parameter
    unsigned short size;                            // of the value type (value kind)
    parameter_kind kind;
    unsigned char builtin; // converter::builtin_argument of the value type (value kind)
};

// The caller of every typed binding (functions, methods, __init__ with its self, accessors): a
// positional caller whose arguments the runtime converts by a table of parameter entries. Each
// signature contributes one function (an inline fast path for the common arguments, the call of
// the callable with the converted values and its result conversion) and constant data (the table
// and its signature); the conversions the fast path leaves undecided and the argument error's
// diagnosis are the runtime's. Dispatch calls the fast path itself, without a virtual call, and
// reads a refusal from its result.
class QUORL_PYTHON_DECL table_caller final : public positional_caller {
public:
    // Calls the callable stored at `callable` with the values at values[0..arity); returns the
    // converted result (after the policies' postcall), or null with an exception set.
    using invoke_function = PyObject *(*)(void const *callable, PyObject *const *argv,
                                          void *const *values);
    using precall_function = bool (*)(void const *callable, PyObject *const *argv,
                                      std::size_t nargs);
    static constexpr std::size_t capacity = 2 * sizeof(void *);
    static constexpr unsigned max_arity = 16;
    static constexpr std::size_t max_storage = 1024; // bytes of by-value storage per call

    // Constant per signature.
    struct description {
        invoke_function invoke;
        signature_entry *elements; // result and parameters, as named_signature takes them
        std::type_info const *const *types;
        precall_function precall; // null when the policies' precall always agrees
        // Releases the block the callable's bytes point to; null when the bytes are the callable.
        void (*release)(void *block) noexcept;
        parameter_entry const *const *parameters;
        unsigned arity;
        unsigned char star; // star_parameter bits of the signature
        // Whether invoke converts the common arguments itself when given no values: it returns
        // a result, refused(), null (failed with an exception set), or undecided() to let the
        // table decide.
        bool fast;
    };
    static PyObject *undecided() noexcept { return reinterpret_cast<PyObject *>(1); }
    // What attempt() and the fast path return for arguments that do not fit: nothing was called
    // and no exception is set.
    static PyObject *refused() noexcept { return reinterpret_cast<PyObject *>(2); }

    // Copies `size` (at most capacity) bytes of the callable, and owns the block they point to
    // when the description has a release function.
    table_caller(description const &d, void const *callable, std::size_t size);
    ~table_caller() override;

    PyObject *call_vector(PyObject *const *argv, std::size_t nargs) override;
    signature_info signature() const override;
    int rejected_argument(PyObject *const *argv, std::size_t nargs) override;

    // call_vector without the virtual call.
    PyObject *call(PyObject *const *argv, std::size_t nargs) const;
    // call() returning refused() for arguments that do not fit: dispatch tells a refusal from a
    // failure without asking for the exception.
    PyObject *attempt(PyObject *const *argv, std::size_t nargs) const;
    // attempt() for nargs equal to the arity.
    PyObject *attempt_exact(PyObject *const *argv) const;
    // The parts of attempt_exact() dispatch may call itself: the signature's function when it
    // converts by itself (null otherwise), called with fast_callable() and null values first,
    // and the table's conversion when it returns undecided().
    invoke_function fast_invoke() const noexcept { return m_fast ? m_invoke : nullptr; }
    void const *fast_callable() const noexcept { return m_callable; }
    PyObject *attempt_by_table(PyObject *const *argv) const { return call_by_table(argv); }

private:
    struct parameter;
    static void *stage1(parameter const &p, PyObject *source, void *block, bool &pending);
    PyObject *call_by_table(PyObject *const *argv) const;
    void finish(PyObject *const *argv, unsigned char *storage, void **values) const;
    PyObject *finish_destroying(PyObject *const *argv, unsigned char *storage,
                                void **values) const;

    invoke_function m_invoke;
    precall_function m_precall;
    void (*m_release)(void *) noexcept;
    signature_entry *m_elements;
    std::type_info const *const *m_types;
    parameter *m_parameters; // owned
    std::size_t m_storage;   // bytes of by-value storage a call needs
    bool m_destroy;          // some parameter's value needs destroying
    bool m_fast;             // invoke converts by itself first
    unsigned char m_star;
    alignas(void *) unsigned char m_callable[capacity];
};

// Raises TypeError for an argument whose conversion accepted it in stage 1 and refuses it when
// asked again for the call (a converter whose answer changed in between).
[[noreturn]] QUORL_PYTHON_DECL void report_argument_no_longer_converts(PyObject *argument);

// A new table caller, owned by the caller of this function: def()'s one runtime call for it.
QUORL_PYTHON_DECL py_function_impl_base *new_table_caller(table_caller::description const &d,
                                                          void const *callable, std::size_t size);

// The self argument of a constructor bound as __init__: the instance to build into, borrowed as
// the call passes it (no reference of its own). Signatures show it as an object.
struct init_self {
    PyObject *self;
};

// The largest unsigned value: the maximum arity of a raw function.
inline constexpr unsigned raw_arity = ~0u;

// Sole owner of one caller implementation. Copies transfer ownership: the source is left empty
// (so a function object built from a py_function takes its implementation away).
class py_function {
public:
    // Takes ownership of an implementation allocated with new.
    explicit py_function(py_function_impl_base *impl) noexcept : m_impl(impl) {}
    py_function(py_function const &other) noexcept : m_impl(other.m_impl) {
        other.m_impl = nullptr;
    }
    py_function &operator=(py_function const &other) noexcept {
        if (this != &other) {
            py_function_impl_base *old = m_impl;
            m_impl = other.m_impl;
            other.m_impl = nullptr;
            delete old;
        }
        return *this;
    }
    ~py_function() { delete m_impl; }

    PyObject *operator()(PyObject *args, PyObject *keywords) const {
        return (*m_impl)(args, keywords);
    }
    PyObject *call_vector(PyObject *const *argv, std::size_t nargs) const {
        return m_impl->call_vector(argv, nargs);
    }
    bool positional_only() const noexcept { return m_impl->positional_only(); }
    unsigned min_arity() const { return m_impl->min_arity(); }
    unsigned max_arity() const { return m_impl->max_arity(); }
    signature_entry const *signature() const { return m_impl->signature().elements; }
    signature_entry const &get_return_type() const { return *m_impl->signature().return_entry; }
    unsigned star() const { return m_impl->signature().star; }
    int rejected_argument(PyObject *const *argv, std::size_t nargs) const {
        return m_impl->rejected_argument(argv, nargs);
    }
    explicit operator bool() const noexcept { return m_impl != nullptr; }
    py_function_impl_base *get() const noexcept { return m_impl; }
    // Gives up the implementation, which the caller then owns.
    py_function_impl_base *release() noexcept {
        py_function_impl_base *impl = m_impl;
        m_impl = nullptr;
        return impl;
    }

private:
    mutable py_function_impl_base
        *m_impl; // owning; a raw pointer keeps the function standard-layout
};

// A caller over a plain function taking (args, keywords), with arities fixed at construction; the
// stored maximum is the larger of the two values given.
class QUORL_PYTHON_DECL full_py_function_impl final : public py_function_impl_base {
public:
    using function_type = PyObject *(*)(PyObject *, PyObject *);
    full_py_function_impl(function_type f, unsigned min_arity, unsigned max_arity,
                          signature_entry const *signature) noexcept
        : m_function(f), m_min_arity(min_arity),
          m_max_arity(max_arity > min_arity ? max_arity : min_arity), m_signature(signature) {}

    PyObject *operator()(PyObject *args, PyObject *keywords) override;
    unsigned min_arity() const override;
    unsigned max_arity() const override;
    signature_info signature() const override;

private:
    function_type m_function;
    unsigned m_min_arity;
    unsigned m_max_arity;
    signature_entry const *m_signature;
};

// A caller over a plain function taking (args, keywords) whose arity is that of its signature:
// the number of entries minus one. max_arity is the base default.
class QUORL_PYTHON_DECL signature_py_function_impl final : public py_function_impl_base {
public:
    using function_type = PyObject *(*)(PyObject *, PyObject *);
    signature_py_function_impl(function_type f, signature_entry const *signature) noexcept
        : m_function(f), m_signature(signature) {}

    PyObject *operator()(PyObject *args, PyObject *keywords) override;
    unsigned min_arity() const override;
    signature_info signature() const override;

private:
    function_type m_function;
    signature_entry const *m_signature;
};

} // namespace quorl::python::objects
