// error_already_set, exception translation at the boundaries, and the handler chain.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace quorl::python {

// Thrown when a Python exception is pending; carries nothing else. Not a std::exception.
struct QUORL_PYTHON_DECL error_already_set {
    virtual ~error_already_set();
};

// Throws error_already_set; leaves the Python error indicator alone.
[[noreturn]] QUORL_PYTHON_DECL void throw_error_already_set();

namespace detail {

// A non-owning reference to a callable taking no arguments: the "body" run under translation.
// Cheap to pass by value; the callable it refers to must outlive it.
class exception_body {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, exception_body>>>
    exception_body(F &f) noexcept // NOLINT: deliberately implicit
        : m_target(const_cast<void *>(static_cast<void const *>(std::addressof(f)))),
          m_call([](void *target) { (*static_cast<F *>(target))(); }) {}

    void operator()() const { m_call(m_target); }

private:
    void *m_target;
    void (*m_call)(void *);
};

class exception_handler;

// Calling an empty handler_function: throws std::bad_function_call.
[[noreturn]] QUORL_PYTHON_DECL void throw_bad_handler_call();

// A handler receives its own node and the body; see exception_handler. An owning, copyable,
// type-erased callable with the signature bool(exception_handler const&, exception_body const&);
// empty when default-constructed or made from a null function pointer.
class handler_function {
public:
    handler_function() noexcept = default;

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, handler_function> &&
                                       std::is_invocable_r_v<bool, D &, exception_handler const &,
                                                             exception_body const &>>>
    handler_function(F &&f) { // NOLINT: deliberately implicit, like the callables it stores
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
            if (f == nullptr)
                return;
        }
        m_target = new D(std::forward<F>(f));
        m_ops = &ops_for<D>;
    }

    handler_function(handler_function const &other)
        : m_ops(other.m_ops),
          m_target(other.m_ops ? other.m_ops->clone(other.m_target) : nullptr) {}
    handler_function(handler_function &&other) noexcept
        : m_ops(other.m_ops), m_target(other.m_target) {
        other.m_ops = nullptr;
        other.m_target = nullptr;
    }
    handler_function &operator=(handler_function other) noexcept {
        std::swap(m_ops, other.m_ops);
        std::swap(m_target, other.m_target);
        return *this;
    }
    ~handler_function() {
        if (m_ops)
            m_ops->destroy(m_target);
    }

    explicit operator bool() const noexcept { return m_ops != nullptr; }

    bool operator()(exception_handler const &node, exception_body const &body) const {
        if (!m_ops)
            throw_bad_handler_call();
        return m_ops->call(m_target, node, body);
    }

private:
    struct ops {
        bool (*call)(void *, exception_handler const &, exception_body const &);
        void *(*clone)(void const *);
        void (*destroy)(void *) noexcept;
    };
    template <class D>
    static constexpr ops ops_for = {
        [](void *t, exception_handler const &node, exception_body const &body) -> bool {
            return (*static_cast<D *>(t))(node, body);
        },
        [](void const *t) -> void * { return new D(*static_cast<D const *>(t)); },
        [](void *t) noexcept { delete static_cast<D *>(t); },
    };

    ops const *m_ops = nullptr;
    void *m_target = nullptr;
};

// One node of the process-wide handler chain. Nodes are created by register_exception_handler,
// live until the process ends, and run in reverse order of registration around the body.
class QUORL_PYTHON_DECL exception_handler {
public:
    explicit exception_handler(handler_function const &impl);
    exception_handler(exception_handler const &) = default;
    exception_handler &operator=(exception_handler const &) = default;

    // Runs this node's handler function with (this node, f).
    bool handle(exception_body const &f) const { return m_impl(*this, f); }

    // Continues down the chain; the last node runs the body and returns false.
    bool operator()(exception_body const &f) const;

    static exception_handler *chain;

private:
    static exception_handler *tail;
    handler_function m_impl;
    exception_handler *m_next;
};

// Appends a node holding a copy of h to the chain.
QUORL_PYTHON_DECL void register_exception_handler(handler_function const &h);
// The same, for a handler that passes error_already_set on untouched unless `sees_python_errors`:
// while every node does, a call boundary reports a Python error without running the chain.
QUORL_PYTHON_DECL void register_exception_handler(handler_function const &h,
                                                  bool sees_python_errors);

// Whether a translator of E would catch error_already_set.
template <class E>
constexpr bool catches_python_errors =
    std::is_base_of_v<E, error_already_set> || std::is_same_v<E, error_already_set>;

} // namespace detail

// Runs f through the handler chain and translates whatever escapes into a pending Python
// exception. Returns true when something was translated. Never throws.
QUORL_PYTHON_DECL bool handle_exception_impl(detail::exception_body f) noexcept;

// Wraps any callable (it must outlive the call) and runs it under handle_exception_impl.
template <class F> inline bool handle_exception(F &&f) noexcept {
    auto body = [&f] { std::forward<F>(f)(); };
    return handle_exception_impl(detail::exception_body(body));
}

namespace detail {
// Runs f(argument): a pending Python error (error_already_set) stays as it is, any other C++
// exception is translated through handle_exception; either way the result is null. A success
// costs no more than the call.
QUORL_PYTHON_DECL PyObject *call_translating_exceptions(PyObject *(*f)(void const *),
                                                        void const *argument) noexcept;
} // namespace detail

namespace api {
class object;
}

namespace detail {

// While it lives, no Python exception is pending: one pending at construction is taken aside.
// At destruction, when a new exception is pending, the one taken aside becomes its __context__
// (as Python chains an exception raised while another is being handled); otherwise it is
// pending again. Translators run under one, so a translation never loses a pending error.
class QUORL_PYTHON_DECL exception_context {
public:
    exception_context() noexcept;
    ~exception_context();
    exception_context(exception_context const &) = delete;
    exception_context &operator=(exception_context const &) = delete;

private:
    PyObject *m_previous;
};

// Creates the exception class `name` deriving from `base` (an exception class, else TypeError)
// in the current scope, with the scope's module as its __module__, and stores it in `result`.
// Returns the index of the class for set_registered_exception. Throws error_already_set.
QUORL_PYTHON_DECL std::size_t new_exception_class(char const *name, PyObject *base,
                                                  api::object &result);

// Sets the exception class numbered `index` as the pending exception, with `message` (null: no
// message). Returns false, setting nothing, when the class belongs to an interpreter that has
// been finalised since.
QUORL_PYTHON_DECL bool set_registered_exception(std::size_t index, char const *message);

template <class E, class = void> struct has_what : std::false_type {};
template <class E>
struct has_what<E,
                std::void_t<decltype(static_cast<char const *>(std::declval<E const &>().what()))>>
    : std::true_type {};

// When `e` carries a nested exception (std::throw_with_nested), translates that one and makes it
// the __cause__ of the exception pending now. Never throws.
QUORL_PYTHON_DECL void attach_nested_cause(std::nested_exception const &e) noexcept;

template <class E> void attach_nested_cause_of(E const &e) noexcept {
    if constexpr (std::is_polymorphic_v<E>) {
        if (auto const *nested = dynamic_cast<std::nested_exception const *>(&e))
            attach_nested_cause(*nested);
    }
}

// api::object, named through E so that this header can use it before object_core.hpp.
template <class E> struct object_for { using type = api::object; };

} // namespace detail

// The pending Python exception formatted as Python prints it (the traceback, then "Type:
// message"), or "" when none is pending. The exception stays pending, unchanged; an error while
// formatting is cleared and a shorter text returned. Needs the interpreter lock while the
// interpreter runs; once it has been finalised nothing is pending and the text is "".
QUORL_PYTHON_DECL std::string format_pending_exception();

// Raises `type(message)` with the exception pending before, if any, as its __cause__, as
// `raise type(message) from error` does in an except clause: sets it and throws
// error_already_set, so that a bound function raises it.
//
//   catch (error_already_set const &) { raise_from(PyExc_ValueError, "bad row"); }
//
// A `type` that is not an exception class raises TypeError instead (the pending one its cause).
[[noreturn]] QUORL_PYTHON_DECL void raise_from(PyObject *type, char const *message);

// Process-wide, from the call on: std::overflow_error becomes OverflowError, std::range_error and
// std::domain_error ValueError, each with what() as the message. Without it they become
// RuntimeError, as every standard exception without a translation of its own does (the str
// constructors' "str size > ssize_t_max" range_error included, which then is a ValueError too).
// Calling it again does nothing.
QUORL_PYTHON_DECL void enable_arithmetic_error_translation();

// Registers `translate(E const&)` for C++ exceptions of type E (and types derived from it).
// The translator sets a Python exception; translators registered later are consulted first. An
// exception pending while the translator runs becomes the new one's __context__.
template <class E, class Translate> void register_exception_translator(Translate translate) {
    static_assert(std::is_invocable_v<Translate const &, E const &>,
                  "register_exception_translator<E>(f): f must be callable as f(E const&)");
    detail::register_exception_handler(
        [translate = std::move(translate)](detail::exception_handler const &next,
                                           detail::exception_body const &body) -> bool {
            try {
                return next(body);
            } catch (E const &e) {
                detail::exception_context context;
                translate(e);
                detail::attach_nested_cause_of(e);
                return true;
            }
        },
        detail::catches_python_errors<E>);
}

// Creates the Python exception class `name` in the current scope (its __module__ the module's
// name; `base` any Python exception class, as an object or a PyObject*, Exception by default)
// and translates C++ exceptions of type E (and derived types) to it, with what() as the
// message. Returns the class, which other modules may use as a base.
template <class E, class Base>
typename detail::object_for<E>::type register_exception(char const *name, Base const &base) {
    using object = typename detail::object_for<E>::type;
    object cls;
    std::size_t index;
    if constexpr (std::is_convertible_v<Base const &, PyObject *>) {
        index = detail::new_exception_class(name, base, cls);
    } else {
        object const base_object(base);
        index = detail::new_exception_class(name, base_object.ptr(), cls);
    }
    detail::register_exception_handler(
        [index](detail::exception_handler const &next,
                detail::exception_body const &body) -> bool {
            try {
                return next(body);
            } catch (E const &e) {
                char const *message = nullptr;
                if constexpr (detail::has_what<E>::value)
                    message = e.what();
                detail::exception_context context;
                if (!detail::set_registered_exception(index, message))
                    throw;
                detail::attach_nested_cause_of(e);
                return true;
            }
        },
        detail::catches_python_errors<E>);
    return cls;
}
template <class E> typename detail::object_for<E>::type register_exception(char const *name) {
    return register_exception<E>(name, PyExc_Exception);
}

} // namespace quorl::python
