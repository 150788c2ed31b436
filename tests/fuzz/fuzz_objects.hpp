// Shared by the fuzz targets: Python objects of many kinds made from arbitrary bytes.
#pragma once

#include <quorl/python/detail/compat.hpp>
#include <quorl/python/module.hpp>

#include <cstdint>
#include <cstdlib>

namespace fuzz_objects {

inline PyObject *g_factory = nullptr; // make(kind, payload) -> object, defined in Python below

inline char const *const factory_source = R"(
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

// Starts the interpreter and runs `source`, which defines a function make(...); returns make,
// kept for the whole run. Aborts when the source fails.
inline PyObject *start_with_factory(char const *source) {
    Py_InitializeEx(0);
    PyObject *globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject *r = PyRun_String(source, Py_file_input, globals, globals);
    if (!r) {
        PyErr_Print();
        std::abort();
    }
    Py_DECREF(r);
    PyObject *made = PyDict_GetItemString(globals, "make");
    Py_INCREF(made);
    Py_DECREF(globals);
    return made;
}

// Starts the interpreter and defines the factory; call from LLVMFuzzerInitialize.
inline void initialize() {
    g_factory = start_with_factory(factory_source);
}

// The fuzzed module, made from its definition and body; aborts when the body fails.
inline PyObject *init_fuzzed_module(quorl::python::compat::module_definition definition,
                                    void (*body)()) {
    PyObject *module = quorl::python::detail::init_module(definition, body);
    if (!module) {
        PyErr_Print();
        std::abort();
    }
    return module;
}

// A new object of the kind selected by `kind` built from the bytes; null (error cleared) when the
// bytes describe something the interpreter refuses to build.
inline PyObject *make(int kind, std::uint8_t const *data, std::size_t size) {
    PyObject *o =
        PyObject_CallFunction(g_factory, "iy#", kind, reinterpret_cast<char const *>(data),
                              static_cast<Py_ssize_t>(size));
    if (!o)
        PyErr_Clear();
    return o;
}

} // namespace fuzz_objects
