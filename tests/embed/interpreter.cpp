// An embedding program that checks scoped_interpreter and format_pending_exception over several
// interpreter lifetimes:
//
//     quorl_embed_interpreter <module directory> [--standard-only]
//
// --standard-only skips the isolated interpreter, which ignores PYTHONPYCACHEPREFIX and so reads
// Debian's shipped bytecode, which valgrind reports as uninitialised inside the interpreter.
// Exits non-zero on any failure; prints "embedding checks passed" otherwise.
#include <quorl/python.hpp>
#include <quorl/python/embed.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

// Failed checks are counted rather than ending the run, so one execution reports every broken
// expectation; main turns a non-zero count into exit status 1.
int failures = 0;

void check(bool ok, char const *what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

bool contains(std::string const &text, char const *part) {
    return text.find(part) != std::string::npos;
}

// Evaluates and converts in one full expression, so the temporary Python result stays alive until
// the C++ value has been produced.
template <class T> T evaluate(char const *expression, py::dict const &ns) {
    return py::extract<T>(py::eval(expression, ns))();
}

// Runs `code`, which must raise; returns the formatted exception, checked to be still pending
// and unchanged, then clears it.
std::string raised_text(char const *code, py::dict const &ns) {
    // If the code raises nothing, control falls past the handler: one failure is recorded and the
    // empty string returned, which makes the caller's own text checks fail as well.
    try {
        py::exec(code, ns);
    } catch (py::error_already_set const &) {
        // PyErr_Occurred gives a borrowed pointer to the pending exception's type, so the
        // comparison below is by identity and nothing needs releasing.
        PyObject *before = PyErr_Occurred();
        std::string const text = py::format_pending_exception();
        check(PyErr_Occurred() == before, "the exception stays pending, of the same type");
        check(py::format_pending_exception() == text, "formatting twice gives the same text");
        // Without this the exception would still be pending when the caller runs its next piece of
        // Python.
        PyErr_Clear();
        return text;
    }
    check(false, "the code raised");
    return std::string();
}

void standard_lifetime(char const *module_dir) {
    // The last two entries look like interpreter options on purpose: if Python parsed them, the
    // sys.argv comparison below would not find all three strings.
    char const *const argv[] = {"embedder", "--not-a-python-option", "-c"};
    // Declared before every Python object in this function, so it is destroyed after them; their
    // references must be dropped while the interpreter still runs.
    py::scoped_interpreter python(3, argv);
    check(Py_IsInitialized() != 0, "the guard starts the interpreter");
    try {
        // The constructor is expected to throw, so no nested object exists and no destructor runs
        // for it; the next line is reached only if the guard was wrongly accepted.
        py::scoped_interpreter nested;
        check(false, "a nested guard is refused");
    } catch (std::runtime_error const &e) {
        check(contains(e.what(), "already running"), "the refusal says why");
    }
    check(Py_IsInitialized() != 0, "a refused guard leaves the interpreter running");

    py::dict ns;
    py::exec("import sys", ns);
    check(evaluate<bool>("sys.argv == ['embedder', '--not-a-python-option', '-c']", ns),
          "sys.argv is the program's arguments, as given");
    check(evaluate<int>("sys.flags.isolated", ns) == 0, "the standard configuration");
    check(py::format_pending_exception().empty(), "nothing pending formats as empty text");

    // The failure happens two calls deep, so the traceback has to name both functions; %r adds the
    // quotes, which turns the argument into '{' in the expected message.
    std::string text = raised_text("def parse(x):\n"
                                   "    raise ValueError('bad value: %r' % x)\n"
                                   "def load():\n"
                                   "    parse('{')\n"
                                   "load()\n",
                                   ns);
    check(contains(text, "Traceback (most recent call last):"), "the traceback header");
    check(contains(text, "in load") && contains(text, "in parse"), "every Python frame");
    check(contains(text, "ValueError: bad value: '{'\n"), "type and message");

    // Raising inside the except block makes Python record the KeyError as the context of the
    // RuntimeError, so both must appear in the text.
    text = raised_text("try:\n"
                       "    {}['k']\n"
                       "except KeyError:\n"
                       "    raise RuntimeError('while handling')\n",
                       ns);
    check(contains(text, "KeyError: 'k'") && contains(text, "During handling") &&
              contains(text, "RuntimeError: while handling"),
          "a chained exception shows both");

    // Formatting this exception itself runs code that raises; only the type name is required, not
    // the wording that replaces the message.
    text = raised_text("class Odd(Exception):\n"
                       "    def __str__(self):\n"
                       "        raise TypeError('no text')\n"
                       "raise Odd()\n",
                       ns);
    check(contains(text, "Odd"), "an exception whose str() fails still names its type");

    // A C++ exception translated by an extension module, formatted from C++.
    py::object sys = py::import("sys");
    sys.attr("path").attr("insert")(0, module_dir);
    // Binding the module in the namespace lets the snippet use the name without an import
    // statement of its own.
    ns["exceptions"] = py::import("exceptions");
    text = raised_text("exceptions.throw_parse('line 2')", ns);
    check(contains(text, "exceptions.ParseError: line 2\n"), "a registered exception class");
}

void isolated_lifetime() {
    py::scoped_interpreter python(py::interpreter_config::isolated);
    py::dict ns;
    py::exec("import sys", ns);
    check(evaluate<int>("sys.flags.isolated", ns) == 1, "the isolated configuration");
    check(evaluate<bool>("sys.argv == ['']", ns), "no arguments give sys.argv ['']");
    check(evaluate<bool>("sys.flags.ignore_environment == 1", ns), "no PYTHON* variables");
}

// Covers an interpreter that no guard owns: the refused guard must neither adopt it nor shut it
// down. The argument 0 skips installing Python's signal handlers.
void refused_over_a_hand_started_interpreter() {
    Py_InitializeEx(0);
    try {
        py::scoped_interpreter python;
        check(false, "a guard over an interpreter started by hand is refused");
    } catch (std::runtime_error const &) {
    }
    check(Py_IsInitialized() != 0, "the hand-started interpreter keeps running");
    // Py_FinalizeEx returns 0 on success and a negative value if an error occurred during
    // shutdown.
    check(Py_FinalizeEx() == 0, "the program finalises it itself");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <module directory>\n", argv[0]);
        return 2;
    }
    try {
        standard_lifetime(argv[1]);
        check(!Py_IsInitialized(), "the guard finalises the interpreter");
        // Called with no interpreter running, so the formatter has to cope with that state and
        // still return an empty string.
        check(py::format_pending_exception().empty(),
              "a finalised interpreter has nothing pending");
        bool const standard_only = argc > 2 && std::string(argv[2]) == "--standard-only";
        if (!standard_only)
            isolated_lifetime();
        refused_over_a_hand_started_interpreter();
        // Repeating the first lifetime shows that neither the isolated interpreter nor the
        // hand-started one left state behind that breaks a fresh start, including importing the
        // extension module again.
        standard_lifetime(argv[1]); // once more, after all that
    } catch (py::error_already_set const &) {
        std::fprintf(stderr, "Python error:\n%s", py::format_pending_exception().c_str());
        return 1;
    } catch (std::exception const &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (failures)
        return 1;
    std::printf("embedding checks passed\n");
    return 0;
}
