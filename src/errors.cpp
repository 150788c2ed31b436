// Translation of C++ exceptions into Python exceptions, and the handler chain.
#include "python_compat.hpp"

#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/scope.hpp>

#include "exception_chain.hpp"
#include "interpreter_lifetime.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorl::python {

error_already_set::~error_already_set() = default;

void throw_error_already_set() {
    throw error_already_set();
}

namespace {

// A caller that reports failure must leave a Python exception set, or the interpreter raises a
// SystemError that names neither the cause nor the code at fault.
void ensure_error_set(char const *what) noexcept {
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, what);
}

// Sets `type` with `message`; an exception pending before becomes its __context__.
void set_chained(PyObject *type, char const *message) noexcept {
    detail::exception_context context;
    PyErr_SetString(type, message);
}

// The exception classes made by register_exception, by index; null once their interpreter has
// been finalised. Never shrinks: translators refer to their class by index until the end.
std::vector<PyObject *> &exception_classes() {
    static std::vector<PyObject *> *classes = new std::vector<PyObject *>();
    return *classes;
}

// UTF-8 of a text object, with unencodable characters escaped; "" when that fails too.
std::string utf8_of(PyObject *text) {
    PyObject *bytes =
        text ? PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace") : nullptr;
    if (!bytes) {
        PyErr_Clear();
        return std::string();
    }
    std::string result(PyBytes_AS_STRING(bytes),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return result;
}

// traceback.format_exception(exception) joined, or null with an error set.
PyObject *formatted_traceback(PyObject *exception) {
    PyObject *module = PyImport_ImportModule("traceback");
    if (!module)
        return nullptr;
    PyObject *traceback = PyException_GetTraceback(exception); // new reference or null
    PyObject *lines = compat::call_method(module, "format_exception", "OOO",
                                          reinterpret_cast<PyObject *>(Py_TYPE(exception)),
                                          exception, traceback ? traceback : Py_None);
    Py_XDECREF(traceback);
    Py_DECREF(module);
    if (!lines)
        return nullptr;
    PyObject *empty = compat::text_from_string("");
    PyObject *joined = empty ? compat::text_join(empty, lines) : nullptr;
    Py_XDECREF(empty);
    Py_DECREF(lines);
    return joined;
}

// Sets `type` with `message` chained as set_chained does, then the nested exception `e` carries
// (std::throw_with_nested) as its __cause__.
template <class E> void set_translated(PyObject *type, E const &e) noexcept {
    set_chained(type, e.what());
    detail::attach_nested_cause_of(e);
}

} // namespace

void raise_from(PyObject *type, char const *message) {
    PyObject *cause = compat::take_raised_exception();
    if (type && PyExceptionClass_Check(type)) {
        PyErr_SetString(type, message ? message : "");
    } else {
        PyErr_Format(PyExc_TypeError, "raise_from: %.200s is not an exception class",
                     type ? Py_TYPE(type)->tp_name : "null");
    }
    if (cause) {
        PyObject *raised = compat::take_raised_exception();
        // Python sets both: the cause is shown, and the context is what was being handled.
        PyException_SetContext(raised, Py_NewRef(cause));
        PyException_SetCause(raised, cause); // both steal
        compat::restore_raised_exception(raised);
    }
    throw_error_already_set();
}

void enable_arithmetic_error_translation() {
    static bool enabled = false;
    if (enabled)
        return;
    enabled = true;
    detail::register_exception_handler(
        [](detail::exception_handler const &next, detail::exception_body const &body) -> bool {
            try {
                return next(body);
            } catch (std::overflow_error const &e) {
                set_translated(PyExc_OverflowError, e);
            } catch (std::range_error const &e) {
                set_translated(PyExc_ValueError, e);
            } catch (std::domain_error const &e) {
                set_translated(PyExc_ValueError, e);
            }
            return true;
        });
}

bool handle_exception_impl(detail::exception_body f) noexcept {
    try {
        if (detail::exception_handler::chain) {
            bool const handled = detail::exception_handler::chain->handle(f);
            if (handled)
                ensure_error_set("a C++ exception translator set no Python exception");
            return handled;
        }
        f();
        return false;
    } catch (error_already_set const &) {
        // The Python exception is normally pending already.
        detail::report_python_error();
    } catch (std::bad_alloc const &) {
        detail::exception_context context;
        PyErr_NoMemory();
    } catch (converter::bad_numeric_cast const &e) {
        set_chained(PyExc_OverflowError, e.what());
    } catch (std::out_of_range const &e) {
        set_translated(PyExc_IndexError, e);
    } catch (std::invalid_argument const &e) {
        set_translated(PyExc_ValueError, e);
    } catch (std::exception const &e) {
        set_translated(PyExc_RuntimeError, e);
    } catch (std::nested_exception const &e) {
        // throw_with_nested of a class not derived from std::exception.
        set_chained(PyExc_RuntimeError, "unidentifiable C++ exception");
        detail::attach_nested_cause(e);
    } catch (...) {
        set_chained(PyExc_RuntimeError, "unidentifiable C++ exception");
    }
    return true;
}

namespace detail {

PyObject *call_translating_exceptions(PyObject *(*f)(void const *),
                                      void const *argument) noexcept {
    try {
        return f(argument);
    } catch (error_already_set const &) {
        return nullptr;
    } catch (...) {
        handle_exception([] { throw; });
        return nullptr;
    }
}

exception_handler *exception_handler::chain = nullptr;
exception_handler *exception_handler::tail = nullptr;

namespace {
// Nodes of the chain, and those of them known to pass error_already_set on untouched.
std::size_t chain_nodes = 0;
std::size_t nodes_passing_python_errors = 0;
} // namespace

bool chain_passes_python_errors() noexcept {
    return chain_nodes == nodes_passing_python_errors;
}

void report_python_error() noexcept {
    ensure_error_set("error_already_set thrown with no Python exception pending");
}

exception_handler::exception_handler(handler_function const &impl)
    : m_impl(impl), m_next(nullptr) {
    ++chain_nodes;
    if (chain == nullptr)
        chain = this;
    else
        tail->m_next = this;
    tail = this;
}

bool exception_handler::operator()(exception_body const &f) const {
    if (m_next)
        return m_next->handle(f);
    f();
    return false;
}

void attach_nested_cause(std::nested_exception const &e) noexcept {
    std::exception_ptr inner = e.nested_ptr();
    if (!inner)
        return;
    PyObject *outer = compat::take_raised_exception();
    if (!outer)
        return;
    bool inner_is_python = false;
    try {
        std::rethrow_exception(inner);
    } catch (error_already_set const &) {
        inner_is_python = true;
    } catch (...) {
    }
    PyObject *cause = nullptr;
    if (inner_is_python) {
        // The Python error was still pending when the outer exception was translated: it is
        // the outer one's __context__ now.
        cause = PyObject_GetAttrString(outer, "__context__");
        if (!cause)
            PyErr_Clear();
        else if (cause == Py_None)
            Py_CLEAR(cause);
    } else {
        handle_exception([&inner] { std::rethrow_exception(inner); });
        cause = compat::take_raised_exception();
    }
    if (cause)
        PyException_SetCause(outer, cause); // steals cause
    compat::restore_raised_exception(outer);
}

void throw_bad_handler_call() {
    throw std::bad_function_call();
}

void register_exception_handler(handler_function const &h) {
    new exception_handler(h); // linked into the chain by its constructor; never freed
}

void register_exception_handler(handler_function const &h, bool sees_python_errors) {
    new exception_handler(h);
    if (!sees_python_errors)
        ++nodes_passing_python_errors;
}

exception_context::exception_context() noexcept
    : m_previous(PyErr_Occurred() ? compat::take_raised_exception() : nullptr) {}

exception_context::~exception_context() {
    if (!m_previous)
        return;
    if (!PyErr_Occurred()) {
        compat::restore_raised_exception(m_previous);
        return;
    }
    PyObject *current = compat::take_raised_exception();
    if (current && current != m_previous)
        PyException_SetContext(current, m_previous); // steals m_previous
    else
        Py_DECREF(m_previous);
    if (current)
        compat::restore_raised_exception(current);
}

std::size_t new_exception_class(char const *name, PyObject *base, api::object &result) {
    if (!base || !PyExceptionClass_Check(base)) {
        PyErr_Format(PyExc_TypeError,
                     "register_exception(\"%s\"): the base must be an exception class, not %.200s",
                     name, base ? Py_TYPE(base)->tp_name : "null");
        throw_error_already_set();
    }
    scope current;
    if (!current.is_none())
        refuse_taken_name(current, name, "the exception");
    api::object module_name = scope_module_name();
    api::object dict(reinterpret_cast<new_reference_t *>(PyDict_New()));
    if (module_name && PyDict_SetItemString(dict.ptr(), "__module__", module_name.ptr()) < 0)
        throw_error_already_set();
    // Inside a class the qualified name includes the class's, so that pickling finds it.
    if (PyType_Check(current.ptr())) {
        api::object outer = api::getattr(current, "__qualname__");
        api::object qualname(
            reinterpret_cast<new_reference_t *>(compat::text_format("%U.%s", outer.ptr(), name)));
        if (PyDict_SetItemString(dict.ptr(), "__qualname__", qualname.ptr()) < 0)
            throw_error_already_set();
    }
    api::object cls(reinterpret_cast<new_reference_t *>(compat::call_function(
        reinterpret_cast<PyObject *>(&PyType_Type), "s(O)O", name, base, dict.ptr())));
    if (!current.is_none())
        api::setattr(current, name, cls);
    // One reference for the translator, kept until the interpreter is finalised (then forgotten,
    // not released: the objects of a finalised interpreter are gone).
    exception_classes().push_back(Py_NewRef(cls.ptr()));
    watch_interpreter_lifetime();
    result = cls;
    return exception_classes().size() - 1;
}

bool set_registered_exception(std::size_t index, char const *message) {
    PyObject *cls = exception_classes()[index];
    if (!cls)
        return false;
    if (message)
        PyErr_SetString(cls, message);
    else
        PyErr_SetNone(cls);
    return true;
}

void retire_exception_classes() noexcept {
    for (PyObject *&cls : exception_classes())
        cls = nullptr;
}

void assertion_failed(char const *text, char const *file, int line) {
    std::fprintf(stderr, "Quorl.Python internal assertion failed: %s (%s:%d)\n", text, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace detail

std::string format_pending_exception() {
    // A finalised interpreter has nothing pending, and its error state is gone with it: code that
    // catches error_already_set after its interpreter guard has ended gets here.
    if (!Py_IsInitialized())
        return std::string();
    PyObject *exception = compat::take_raised_exception();
    if (!exception)
        return std::string();
    std::string text;
    if (PyObject *formatted = formatted_traceback(exception)) {
        text = utf8_of(formatted);
        Py_DECREF(formatted);
    } else {
        // The traceback module failed: the type and, when str() works, the message.
        PyErr_Clear();
        text = Py_TYPE(exception)->tp_name;
        PyObject *message = PyObject_Str(exception);
        if (!message)
            PyErr_Clear();
        std::string const message_text = utf8_of(message);
        Py_XDECREF(message);
        if (!message_text.empty())
            text += ": " + message_text;
        text += "\n";
    }
    compat::restore_raised_exception(exception);
    return text;
}

} // namespace quorl::python
