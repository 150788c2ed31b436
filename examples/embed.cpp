// Embedding: a C++ program that starts the interpreter, imports a module, evaluates and executes
// Python code through the library, prints the results, and logs Python errors with their
// tracebacks.
//
//     embed [script.py]
#include <quorl/python.hpp>
#include <quorl/python/embed.hpp>

#include <iostream>
#include <string>

namespace py = quorl::python;

namespace {

// The text of str(x), as a C++ string.
std::string text(py::object const &x) {
    return py::extract<std::string>(py::str(x))();
}

// The last line of the pending Python exception as Python prints it ("Type: message"), cleared.
std::string pending_error() {
    std::string text = py::format_pending_exception();
    PyErr_Clear();
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

void demonstrate(char const *script) {
    // A module, called from C++.
    py::object math = py::import("math");
    std::cout << "math.gcd(84, 36) = " << text(math.attr("gcd")(84, 36)) << "\n";

    // An expression, in a namespace that the program prepares.
    py::dict ns;
    ns["math"] = math;
    ns["radius"] = 2.0;
    std::cout << "area = " << text(py::eval("round(math.pi * radius ** 2, 4)", ns)) << "\n";

    // Statements: define a function in the namespace, then call it from C++.
    py::exec("def fib(n):\n"
             "    a, b = 0, 1\n"
             "    for _ in range(n):\n"
             "        a, b = b, a + b\n"
             "    return a\n",
             ns);
    long fib30 = py::extract<long>(ns["fib"](30));
    std::cout << "fib(30) = " << fib30 << "\n";

    // C++ wrappers and Python code working on the same objects.
    py::list words = py::str("the quick brown fox").split();
    words.sort();
    ns["words"] = words;
    py::exec("joined = ', '.join(w.upper() for w in words)", ns);
    std::cout << "sorted words: " << text(ns["joined"]) << "\n";

    // Errors in the code come back as C++ exceptions with the Python error pending.
    try {
        py::eval("1 +", ns);
    } catch (py::error_already_set const &) {
        std::cout << "caught " << pending_error().substr(0, 11) << "\n";
    }
    try {
        py::import("no_such_module");
    } catch (py::error_already_set const &) {
        std::cout << "caught " << pending_error() << "\n";
    }

    // A failure inside Python functions, logged with its traceback; the error stays pending
    // while it is formatted.
    py::exec("def check(x):\n"
             "    if x < 0:\n"
             "        raise ValueError('negative: %d' % x)\n",
             ns);
    try {
        ns["check"](-1);
    } catch (py::error_already_set const &) {
        std::cout << "log:\n" << py::format_pending_exception();
        PyErr_Clear();
    }

    // A whole file, with its own namespace.
    if (script) {
        py::dict file_ns;
        py::exec_file(script, file_ns);
        std::cout << "script says: " << text(file_ns["greeting"]) << "\n";
    }
}

} // namespace

int main(int argc, char **argv) {
    try {
        // Python runs while `python` lives; sys.argv is this program's arguments.
        py::scoped_interpreter python(argc, argv);
        try {
            demonstrate(argc > 1 ? argv[1] : nullptr);
        } catch (py::error_already_set const &) {
            std::cerr << "Python error:\n" << py::format_pending_exception();
            PyErr_Clear();
            return 1;
        }
    } catch (std::exception const &e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
