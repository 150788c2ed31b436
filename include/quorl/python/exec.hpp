// Running Python source from C++: an expression, a block of statements, one interactive
// statement, or a source file.
#pragma once

#include <quorl/python/import.hpp>
#include <quorl/python/str.hpp>

namespace quorl::python {

// Namespaces: globals None means the globals of the Python code that is running (the caller of a
// wrapped function), or a new empty dictionary when none is (an embedding program); locals None
// means the same object as globals. Globals must be a dictionary and locals a mapping
// (TypeError otherwise). The text must be a string without NUL characters (TypeError for None or
// a non-string, ValueError for a NUL), checked before anything runs. A Python error in the code
// throws error_already_set with it pending.

// The value of the expression (eval mode).
QUORL_PYTHON_DECL api::object eval(str expression, api::object globals = api::object(),
                                   api::object locals = api::object());
// Runs the statements (file mode); the result is normally None.
QUORL_PYTHON_DECL api::object exec(str code, api::object globals = api::object(),
                                   api::object locals = api::object());
// Runs one statement in interactive mode: the value of an expression statement goes to
// sys.displayhook.
QUORL_PYTHON_DECL api::object exec_statement(str statement, api::object globals = api::object(),
                                             api::object locals = api::object());
// Runs the file. A file that cannot be opened throws std::invalid_argument "<name> : no such
// file" (ValueError in Python) before anything runs; a directory raises IsADirectoryError.
QUORL_PYTHON_DECL api::object exec_file(str filename, api::object globals = api::object(),
                                        api::object locals = api::object());

} // namespace quorl::python
