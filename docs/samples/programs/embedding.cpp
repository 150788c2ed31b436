// A program that embeds the interpreter: runs Python code, reads its results, reports its errors.
#include <quorl/python.hpp>
#include <quorl/python/embed.hpp> // not in the umbrella header: only programs need it

#include <iostream>

namespace py = quorl::python;

int main(int argc, char **argv) {
    py::scoped_interpreter python(argc, argv); // sys.argv is argv, as given
    py::dict ns;
    py::exec("import math\nresult = [math.factorial(n) for n in range(6)]", ns);
    for (int x : py::stl_input_iterator<int>(ns["result"]))
        std::cout << x << " ";
    std::cout << "\n" << py::extract<int>(py::eval("6 * 7")) << "\n";
    try {
        py::exec("1 / 0");
    } catch (py::error_already_set const &) {
        std::string text = py::format_pending_exception(); // traceback and message
        PyErr_Clear();
        std::cout << text.substr(text.rfind("ZeroDivisionError"));
    }
}
