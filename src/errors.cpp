// Translation of C++ exceptions into Python exceptions, and the handler chain.
#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/errors.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>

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

} // namespace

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
        ensure_error_set("error_already_set thrown with no Python exception pending");
    } catch (std::bad_alloc const &) {
        PyErr_NoMemory();
    } catch (converter::bad_numeric_cast const &e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (std::out_of_range const &e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (std::invalid_argument const &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (std::exception const &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unidentifiable C++ exception");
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

exception_handler::exception_handler(handler_function const &impl)
    : m_impl(impl), m_next(nullptr) {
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

void throw_bad_handler_call() {
    throw std::bad_function_call();
}

void register_exception_handler(handler_function const &h) {
    new exception_handler(h); // linked into the chain by its constructor; never freed
}

void assertion_failed(char const *text, char const *file, int line) {
    std::fprintf(stderr, "Quorl.Python internal assertion failed: %s (%s:%d)\n", text, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace detail
} // namespace quorl::python
