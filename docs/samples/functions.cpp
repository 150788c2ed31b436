// Functions and overloads: free functions, lambdas, and overloads tried newest first.
#include <quorl/python.hpp>

#include <string>

std::string describe_int(int) {
    return "int";
}
std::string describe_double(double) {
    return "double";
}

QUORL_PYTHON_MODULE(functions) {
    using namespace quorl::python;
    def("greet", [](std::string const &who) { return "hello, " + who; });

    // Registered int first, double second: double is tried first, and it takes ints too.
    def("describe", &describe_int);
    def("describe", &describe_double);

    // The usual order: the most general overload first, the most specific last.
    def("classify", &describe_double);
    def("classify", &describe_int);
}
