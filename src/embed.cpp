// Starting and finalising the interpreter for embedding programs.
#include "python_compat.hpp"

#include <quorl/python/embed.hpp>

#include <stdexcept>
#include <string>

namespace quorl::python {

namespace {

// A scoped_interpreter is alive. Only touched while starting and finalising, on the program's
// main thread.
bool g_guard_alive = false;

[[noreturn]] void failed_to_start(PyStatus const &status) {
    std::string message = "scoped_interpreter: the Python interpreter failed to start";
    if (status.func) {
        message += " (";
        message += status.func;
        message += ")";
    }
    if (status.err_msg) {
        message += ": ";
        message += status.err_msg;
    }
    throw std::runtime_error(message);
}

void start(int argc, char const *const *argv, interpreter_config config) {
    if (g_guard_alive || Py_IsInitialized())
        throw std::runtime_error(
            "scoped_interpreter: the Python interpreter is already running; guards do not "
            "nest, and an interpreter started by other means is not taken over");
    PyConfig c;
    if (config == interpreter_config::isolated)
        PyConfig_InitIsolatedConfig(&c);
    else
        PyConfig_InitPythonConfig(&c);
    c.parse_argv = 0; // the program's arguments are sys.argv, not interpreter options
    if (argc > 0) {
        PyStatus status = PyConfig_SetBytesArgv(&c, argc, const_cast<char *const *>(argv));
        if (PyStatus_Exception(status)) {
            PyConfig_Clear(&c);
            failed_to_start(status);
        }
    }
    PyStatus status = Py_InitializeFromConfig(&c);
    PyConfig_Clear(&c);
    if (PyStatus_Exception(status))
        failed_to_start(status);
    g_guard_alive = true;
}

} // namespace

scoped_interpreter::scoped_interpreter(interpreter_config config) {
    start(0, nullptr, config);
}

scoped_interpreter::scoped_interpreter(int argc, char const *const *argv,
                                       interpreter_config config) {
    start(argc, argv, config);
}

scoped_interpreter::~scoped_interpreter() {
    g_guard_alive = false;
    if (Py_IsInitialized())
        Py_FinalizeEx(); // a failure to flush stdout at exit has no one to report to here
}

} // namespace quorl::python
