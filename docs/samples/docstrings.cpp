// Docstrings: the user's text, the Python signature and the C++ signature, and how to choose.
#include <quorl/python.hpp>

int add(int a, int b) {
    return a + b;
}
int twice(int x) {
    return 2 * x;
}

QUORL_PYTHON_MODULE(docstrings, "Functions with documented signatures.") {
    using namespace quorl::python;
    def("add", &add, (arg("a"), arg("b") = 1), "Adds two integers.");
    {
        docstring_options text_only(true, false); // while it lives: no signatures
        def("twice", &twice, arg("x"), "Doubles x.");
    }
}
