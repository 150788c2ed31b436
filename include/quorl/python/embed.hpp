// scoped_interpreter: starts the Python interpreter for a program that embeds it, and finalises
// it when the guard goes. Such a program links libpython (extension modules never do).
//
//   int main(int argc, char** argv) {
//       quorl::python::scoped_interpreter python(argc, argv);
//       quorl::python::exec("print('hello')");
//   }
#pragma once

#include <quorl/python/detail/config.hpp>
#include <quorl/python/errors.hpp>

namespace quorl::python {

// How the interpreter is configured.
enum class interpreter_config {
    // Python's usual configuration: PYTHON* environment variables, the user site directory.
    standard,
    // Isolated from the environment: no PYTHON* variables, no user site directory, no
    // script directory on sys.path (sys.flags.isolated is 1).
    isolated,
};

class QUORL_PYTHON_DECL scoped_interpreter {
public:
    // Starts the interpreter, sys.argv being argv[0..argc) as given (none: [""]); the arguments
    // are not read as interpreter options. Throws std::runtime_error when the interpreter fails
    // to start, or when one is running already: guards do not nest, and an interpreter started
    // by other means is not taken over.
    explicit scoped_interpreter(interpreter_config config = interpreter_config::standard);
    scoped_interpreter(int argc, char const *const *argv,
                       interpreter_config config = interpreter_config::standard);
    // Finalises the interpreter (unless the program has done so itself). Needs the interpreter
    // lock, like any Python call.
    ~scoped_interpreter();

    scoped_interpreter(scoped_interpreter const &) = delete;
    scoped_interpreter &operator=(scoped_interpreter const &) = delete;
};

} // namespace quorl::python
