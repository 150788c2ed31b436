// A conversion registered twice: the second is ignored, with a warning at import.
#include <quorl/python.hpp>

struct Celsius {
    double degrees;
};

struct as_float {
    static PyObject *convert(Celsius const &c) { return PyFloat_FromDouble(c.degrees); }
};
struct as_text {
    static PyObject *convert(Celsius const &) { return PyUnicode_FromString("warm"); }
};

QUORL_PYTHON_MODULE(twice_registered) {
    using namespace quorl::python;
    to_python_converter<Celsius, as_float>();
    to_python_converter<Celsius, as_text>();
    def("today", [] { return Celsius{21.5}; });
}
