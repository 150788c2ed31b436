// Fuzz target: every built-in converter fed Python objects made from arbitrary bytes.
// Each conversion must either succeed or end in a Python exception; stage 1 must never leave an
// error pending, and nothing may crash.
#include <quorl/python.hpp>
#include <quorl/python/converter/arg_from_python.hpp>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace py = quorl::python;

namespace {

PyObject* g_factory = nullptr; // make(kind, payload) -> object, defined in Python below

char const* const factory_source = R"(
import math, struct

class Raiser:
    def __index__(self): raise ArithmeticError("index")
    def __int__(self): raise ArithmeticError("int")
    def __float__(self): raise ArithmeticError("float")
    def __complex__(self): raise ArithmeticError("complex")
    def __str__(self): raise ArithmeticError("str")

class FloatSub(float):
    pass

class IntSub(int):
    pass

def make(kind, data):
    kind %= 12
    if kind == 0: return int.from_bytes(data, "little", signed=True)
    if kind == 1: return struct.unpack("<d", (data + bytes(8))[:8])[0]
    if kind == 2: return data.decode("utf-8", "surrogatepass") if _valid(data) else data.decode("latin-1")
    if kind == 3: return data
    if kind == 4: return None
    if kind == 5: return bool(data and data[0] & 1)
    if kind == 6:
        re, im = struct.unpack("<dd", (data + bytes(16))[:16])
        return complex(re, im)
    if kind == 7: return Raiser()
    if kind == 8: return FloatSub(struct.unpack("<d", (data + bytes(8))[:8])[0])
    if kind == 9: return IntSub(int.from_bytes(data, "little", signed=False))
    if kind == 10: return [make(b, data[1:]) for b in data[:1]]
    return chr(data[0] % 0x110000 if data else 0) * (len(data) % 3)

def _valid(data):
    try:
        data.decode("utf-8", "surrogatepass")
        return True
    except UnicodeDecodeError:
        return False
)";

void fail(char const* what, char const* type) {
    std::fprintf(stderr, "converter invariant broken for %s: %s\n", type, what);
    std::abort();
}

template <class T> void convert(PyObject* source, char const* type) {
    py::converter::arg_from_python<T> c(source);
    if (PyErr_Occurred()) fail("stage 1 left an error pending", type);
    if (!c.convertible()) return;
    bool raised = py::handle_exception([&] { (void)c(); });
    if (raised && !PyErr_Occurred()) fail("stage 2 failed without a Python error", type);
    if (!raised && PyErr_Occurred()) fail("stage 2 succeeded with an error pending", type);
    PyErr_Clear();
}

void convert_all(PyObject* o) {
    convert<bool>(o, "bool");
    convert<char>(o, "char");
    convert<signed char>(o, "signed char");
    convert<unsigned char>(o, "unsigned char");
    convert<short>(o, "short");
    convert<unsigned short>(o, "unsigned short");
    convert<int>(o, "int");
    convert<unsigned int>(o, "unsigned int");
    convert<long>(o, "long");
    convert<unsigned long>(o, "unsigned long");
    convert<long long>(o, "long long");
    convert<unsigned long long>(o, "unsigned long long");
    convert<float>(o, "float");
    convert<double>(o, "double");
    convert<long double>(o, "long double");
    convert<std::complex<double>>(o, "complex<double>");
    convert<std::complex<float>>(o, "complex<float>");
    convert<std::string>(o, "std::string");
    convert<std::string const&>(o, "std::string const&");
    convert<std::wstring>(o, "std::wstring");
    convert<char const*>(o, "char const*");
    convert<py::object>(o, "object");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Py_InitializeEx(0);
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* r = PyRun_String(factory_source, Py_file_input, globals, globals);
    if (!r) {
        PyErr_Print();
        std::abort();
    }
    Py_DECREF(r);
    g_factory = PyDict_GetItemString(globals, "make");
    Py_INCREF(g_factory);
    Py_DECREF(globals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    PyObject* o = PyObject_CallFunction(g_factory, "iy#", int(data[0]),
                                        reinterpret_cast<char const*>(data + 1),
                                        static_cast<Py_ssize_t>(size - 1));
    if (!o) { // e.g. an integer too large for memory limits: not the converters' business
        PyErr_Clear();
        return 0;
    }
    convert_all(o);
    Py_DECREF(o);
    return 0;
}
