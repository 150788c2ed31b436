// import, eval, exec, exec_statement and exec_file.
#include "python_compat.hpp"

#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/dict.hpp>
#include <quorl/python/exec.hpp>

#include "builtin_wrappers.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace quorl::python {

namespace {

// The UTF-8 text of a string argument, valid while the argument lives, through the pointer
// conversion of char. Checked before anything runs: None (for which the conversion yields no text
// at all) and non-strings are a TypeError, and a NUL inside the text is a ValueError, since the
// interpreter would silently stop reading there.
char const *text_of(str const &s, char const *function, char const *what) {
    PyObject *p = s.ptr();
    if (!compat::text_check(p)) {
        PyErr_Format(PyExc_TypeError, "%s() %s must be a string, not %.200s", function, what,
                     Py_TYPE(p)->tp_name);
        throw_error_already_set();
    }
    // Text that cannot be encoded (lone surrogates) raises UnicodeEncodeError here, which says
    // more than the pointer conversion's TypeError would. The UTF-8 form is cached in the string
    // afterwards, so the conversion below only reads it.
    Py_ssize_t size = 0;
    if (!compat::text_as_utf8(p, &size))
        throw_error_already_set();
    auto const &record = converter::registered<char>::converters;
    auto const *text = static_cast<char const *>(converter::get_lvalue_from_python(p, record));
    if (!text)
        converter::throw_no_pointer_from_python(p, record);
    if (std::strlen(text) != static_cast<std::size_t>(size)) {
        PyErr_Format(PyExc_ValueError, "%s() %s must not contain NUL characters", function, what);
        throw_error_already_set();
    }
    return text;
}

// The namespace defaults: the running frame's globals, or a fresh dictionary when no Python code
// runs; locals default to globals. The interpreter trusts its namespaces, so check them here.
void choose_namespaces(char const *function, api::object &globals, api::object &locals) {
    if (globals.is_none()) {
        PyObject *running = PyEval_GetGlobals(); // borrowed, null without an error
        globals = running ? api::object(detail::borrowed_reference(running)) : api::object(dict());
    }
    if (locals.is_none())
        locals = globals;
    if (!PyDict_Check(globals.ptr())) {
        PyErr_Format(PyExc_TypeError, "%s() globals must be a dict, not %.200s", function,
                     Py_TYPE(globals.ptr())->tp_name);
        throw_error_already_set();
    }
    if (!PyMapping_Check(locals.ptr())) {
        PyErr_Format(PyExc_TypeError, "%s() locals must be a mapping, not %.200s", function,
                     Py_TYPE(locals.ptr())->tp_name);
        throw_error_already_set();
    }
    // Code run in a namespace without builtins sees the interpreter's, as Python's own eval and
    // exec arrange (and PyRun_String itself in newer interpreters); 2.7's PyRun_String would run
    // it with no builtins at all, where even len is a NameError.
    if (!PyDict_GetItemString(globals.ptr(), "__builtins__") &&
        PyDict_SetItemString(globals.ptr(), "__builtins__", PyEval_GetBuiltins()) < 0)
        throw_error_already_set();
}

api::object run_string(char const *function, int start, str const &source, api::object globals,
                       api::object locals) {
    choose_namespaces(function, globals, locals);
    char const *text = text_of(source, function, "source");
    return detail::take(PyRun_StringFlags(text, start, globals.ptr(), locals.ptr(), nullptr));
}

struct file_closer {
    void operator()(std::FILE *f) const noexcept { std::fclose(f); }
};

} // namespace

api::object import(str name) {
    char const *text = text_of(name, "import", "name");
    return detail::take(PyImport_ImportModule(text));
}

api::object eval(str expression, api::object globals, api::object locals) {
    return run_string("eval", Py_eval_input, expression, std::move(globals), std::move(locals));
}

api::object exec(str code, api::object globals, api::object locals) {
    return run_string("exec", Py_file_input, code, std::move(globals), std::move(locals));
}

api::object exec_statement(str statement, api::object globals, api::object locals) {
    return run_string("exec_statement", Py_single_input, statement, std::move(globals),
                      std::move(locals));
}

api::object exec_file(str filename, api::object globals, api::object locals) {
    choose_namespaces("exec_file", globals, locals);
    char const *name = text_of(filename, "exec_file", "filename");
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(name, "r"));
    if (!file)
        throw std::invalid_argument(std::string(name) + " : no such file");
    // A directory opens for reading on POSIX systems but cannot be read as source.
    struct stat info;
    if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        if constexpr (compat::directory_is_no_such_file)
            throw std::invalid_argument(std::string(name) + " : no such file");
        errno = EISDIR;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, name);
        throw_error_already_set();
    }
    // The stream stays ours (close flag 0) and is closed on both paths when `file` goes.
    PyObject *result = PyRun_FileExFlags(file.get(), name, Py_file_input, globals.ptr(),
                                         locals.ptr(), 0, nullptr);
    file.reset();
    return detail::take(result);
}

} // namespace quorl::python
