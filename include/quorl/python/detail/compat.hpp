// The differences between Python versions that the public headers need, in this library's own
// namespace: nothing here defines, undefines or redefines a name of the Python C API, so a
// module's own code sees Python.h as its version ships it.
#pragma once

#include <Python.h>

#include <quorl/python/detail/config.hpp>

#include <climits>
#include <cstddef>
#include <string>

#if PY_MAJOR_VERSION >= 3

// The supported range; configuring with CMake refuses other versions before anything compiles
// (cmake/QuorlPythonCheckVersion.cmake), this is the same check for builds without it.
#define QUORL_PYTHON_MIN_PY_VERSION_HEX 0x03080000
#define QUORL_PYTHON_END_PY_VERSION_HEX 0x030E0000 // the first version not supported
#if PY_VERSION_HEX < QUORL_PYTHON_MIN_PY_VERSION_HEX ||                                           \
    PY_VERSION_HEX >= QUORL_PYTHON_END_PY_VERSION_HEX
#error "Quorl Python supports CPython 3.8 to 3.13; this Python.h is of another version."
#endif

namespace quorl::python::compat {

// A new reference to `o` (which must not be null), or to `o` or null: Py_NewRef and Py_XNewRef
// on every version, for any object pointer type.
template <class T> inline PyObject *new_ref(T *o) noexcept {
    PyObject *p = reinterpret_cast<PyObject *>(o);
    Py_INCREF(p);
    return p;
}
template <class T> inline PyObject *xnew_ref(T *o) noexcept {
    PyObject *p = reinterpret_cast<PyObject *>(o);
    Py_XINCREF(p);
    return p;
}
// Whether `o` is exactly of the type `t` (a subclass is not).
inline bool is_type(PyObject *o, PyTypeObject const *t) noexcept {
    return Py_TYPE(o) == t;
}

// The flag that lets a vector call's callee use args[-1], and the argument count without it.
inline constexpr std::size_t arguments_offset = PY_VECTORCALL_ARGUMENTS_OFFSET;
inline constexpr Py_ssize_t argument_count(std::size_t nargsf) noexcept {
    return static_cast<Py_ssize_t>(nargsf & ~arguments_offset);
}

// Text objects: the built-in "str" type of this Python.
inline PyObject *text_from_size(char const *s, Py_ssize_t n) {
    return PyUnicode_FromStringAndSize(s, n);
}
inline PyObject *text_from_string(char const *s) {
    return PyUnicode_FromString(s);
}
inline bool text_check(PyObject *o) {
    return PyUnicode_Check(o);
}
// UTF-8 view of a text object; null with the Python error set when it cannot be encoded.
inline char const *text_as_utf8(PyObject *o, Py_ssize_t *size) {
    return PyUnicode_AsUTF8AndSize(o, size);
}
inline PyTypeObject *text_type() {
    return &PyUnicode_Type;
}
// The str type, usable where a constant is needed.
constexpr PyTypeObject *text_type_address = &PyUnicode_Type;
// Whether `o` is text equal to the ASCII string `s`.
inline bool text_equals(PyObject *o, char const *s) {
    return PyUnicode_Check(o) && PyUnicode_CompareWithASCIIString(o, s) == 0;
}
// The objects the built-in std::string and char converters take as text.
inline bool string_source_check(PyObject *o) {
    return PyUnicode_Check(o);
}
// Text from a format with PyUnicode_FromFormat's conversions (%S, %R, %U included).
template <class... A> inline PyObject *text_format(char const *format, A... args) {
    return PyUnicode_FromFormat(format, args...);
}
// PyErr_Format with those conversions.
template <class... A>
inline PyObject *raise_format(PyObject *type, char const *format, A... args) {
    return PyErr_Format(type, format, args...);
}

// Integers: Python 3 has only the one integer type.
inline PyObject *int_from_long(long v) {
    return PyLong_FromLong(v);
}
inline PyObject *int_from_long_long(long long v) {
    return PyLong_FromLongLong(v);
}
inline PyObject *int_from_unsigned_long(unsigned long v) {
    return PyLong_FromUnsignedLong(v);
}
inline PyObject *int_from_unsigned_long_long(unsigned long long v) {
    return PyLong_FromUnsignedLongLong(v);
}
inline PyTypeObject *int_type() {
    return &PyLong_Type;
}
// The exact built-in integer types.
inline bool is_exact_int(PyTypeObject const *t) {
    return t == &PyLong_Type;
}
// Whether `o` is an integer of a built-in integer type or a subclass, and its value as a double
// (OverflowError when too large).
inline bool int_kind_check(PyObject *o) {
    return PyLong_Check(o);
}
inline double int_as_double(PyObject *o) {
    return PyLong_AsDouble(o);
}
// The C long value of an integer object (OverflowError outside its range).
inline long read_long(PyObject *o) {
    return PyLong_AsLong(o);
}
// The value of an exact int or bool object (is_exact_int, or bool) in *v when it fits a C long;
// false when it does not. Never raises: reading such an object runs no Python code.
inline bool read_long_if_fits(PyObject *o, long *v) {
    int overflow;
    long r = PyLong_AsLongAndOverflow(o, &overflow);
    *v = r;
    return !overflow;
}

// The start, stop, step and length a slice object selects from a sequence of `n` items; 0, or -1
// with the error set.
inline int slice_get_indices(PyObject *slice, Py_ssize_t n, Py_ssize_t *start, Py_ssize_t *stop,
                             Py_ssize_t *step, Py_ssize_t *length) {
    return PySlice_GetIndicesEx(slice, n, start, stop, step, length);
}

#if PY_VERSION_HEX < 0x03090000
// 3.8 has the call under a private name, which the runtime makes.
QUORL_PYTHON_DECL PyObject *vectorcall_out_of_line(PyObject *callable, PyObject *const *args,
                                                   std::size_t nargsf);
#endif
// A call with positional arguments in an array (nargsf may carry arguments_offset).
inline PyObject *vectorcall(PyObject *callable, PyObject *const *args, std::size_t nargsf) {
#if PY_VERSION_HEX >= 0x03090000
    return PyObject_Vectorcall(callable, args, nargsf, nullptr);
#else
    return vectorcall_out_of_line(callable, args, nargsf);
#endif
}
// Calls with a format, the replacement for the deprecated PyEval_CallFunction.
template <class... A>
inline PyObject *call_function(PyObject *callable, char const *format, A... args) {
    return PyObject_CallFunction(callable, format, args...);
}
template <class... A>
inline PyObject *call_method(PyObject *o, char const *name, char const *format, A... args) {
    return PyObject_CallMethod(o, name, format, args...);
}
// Python 2 calls "__div__" for "/" in modules without true division; Python 3 has no such name.
constexpr bool classic_division = false;
// The name of the iterator protocol's "next item" method.
constexpr char const next_method_name[] = "__next__";

// What identifies a module to detail::init_module: its definition.
using module_definition = PyModuleDef &;

} // namespace quorl::python::compat

// The module entry point's name.
#define QUORL_PYTHON_INIT_NAME(name) PyInit_##name
// Members that only Python 2's types have: str.decode, list.sort with a comparison function.
#define QUORL_PYTHON_CLASSIC_MEMBERS 0

// The import function's declaration: exported even from code built with hidden visibility, as
// 3.9's PyMODINIT_FUNC is (3.8's carries no visibility, and the import would not find it).
#if defined(_WIN32)
#define QUORL_PYTHON_COMPAT_MODULE_EXPORT PyMODINIT_FUNC
#else
#define QUORL_PYTHON_COMPAT_MODULE_EXPORT                                                         \
    extern "C" __attribute__((visibility("default"))) PyObject *
#endif

// The import function of the module `name`, running `body` through detail::init_module.
#define QUORL_PYTHON_COMPAT_MODULE_ENTRY(name, doc, body)                                         \
    QUORL_PYTHON_COMPAT_MODULE_EXPORT QUORL_PYTHON_INIT_NAME(name)() {                            \
        static PyModuleDef definition = {                                                         \
            PyModuleDef_HEAD_INIT, #name, doc, 0, nullptr, nullptr, nullptr, nullptr, nullptr};   \
        return ::quorl::python::detail::init_module(definition, &body);                           \
    }
#endif // PY_MAJOR_VERSION >= 3

#if PY_MAJOR_VERSION == 2
// The Python 2.7 build of the same names.

#if PY_MINOR_VERSION < 7
#error "The Python 2 build of Quorl Python needs Python 2.7."
#endif

#include <cstring>

#define QUORL_PYTHON_INIT_NAME(name) init##name
// The byte string's decode and list.sort with a comparison function exist here.
#define QUORL_PYTHON_CLASSIC_MEMBERS 1
#define QUORL_PYTHON_COMPAT_EXPORT __attribute__((visibility("default")))

namespace quorl::python::compat {

template <class T> inline PyObject *new_ref(T *o) noexcept {
    PyObject *p = reinterpret_cast<PyObject *>(o);
    Py_INCREF(p);
    return p;
}
template <class T> inline PyObject *xnew_ref(T *o) noexcept {
    PyObject *p = reinterpret_cast<PyObject *>(o);
    Py_XINCREF(p);
    return p;
}
inline bool is_type(PyObject *o, PyTypeObject const *t) noexcept {
    return Py_TYPE(o) == t;
}

// Vectorcall does not exist: the argument-array calls are made through a tuple here.
inline constexpr std::size_t arguments_offset = std::size_t(1) << (8 * sizeof(std::size_t) - 1);
inline constexpr Py_ssize_t argument_count(std::size_t nargsf) noexcept {
    return static_cast<Py_ssize_t>(nargsf & ~arguments_offset);
}

// A unicode object's UTF-8 form, kept as its default-encoded copy (a private name of 2.7's).
QUORL_PYTHON_DECL char const *unicode_as_utf8(PyObject *o, Py_ssize_t *size);

// Text objects: the built-in "str" type of Python 2, the byte string.
inline PyObject *text_from_size(char const *s, Py_ssize_t n) {
    return PyString_FromStringAndSize(s, n);
}
inline PyObject *text_from_string(char const *s) {
    return PyString_FromString(s);
}
inline bool text_check(PyObject *o) {
    return PyString_Check(o);
}
// The characters of a str, or of a unicode object its UTF-8 form (kept alive by the object's
// default-encoded copy); null with the Python error set otherwise.
inline char const *text_as_utf8(PyObject *o, Py_ssize_t *size) {
    if (PyUnicode_Check(o))
        return unicode_as_utf8(o, size);
    // With a length to fill, embedded NUL characters are allowed (the caller sees them).
    char *buffer;
    Py_ssize_t length;
    if (PyString_AsStringAndSize(o, &buffer, &length) < 0)
        return nullptr;
    if (size)
        *size = length;
    return buffer;
}
inline PyTypeObject *text_type() {
    return &PyString_Type;
}
constexpr PyTypeObject *text_type_address = &PyString_Type;
inline bool text_equals(PyObject *o, char const *s) {
    return PyString_Check(o) && std::strcmp(PyString_AsString(o), s) == 0;
}
inline bool string_source_check(PyObject *o) {
    return PyString_Check(o);
}
// Formatted as unicode (2.7's str formatting has no %S), then made a str. Text arguments are
// str objects here, which 2.7's %U cannot read: %U is taken as %S.
inline std::string unicode_format(char const *format) {
    std::string f(format);
    for (std::size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == '%') {
            if (f[i + 1] == 'U')
                f[i + 1] = 'S';
            ++i;
        }
    return f;
}
template <class... A> inline PyObject *text_format(char const *format, A... args) {
    PyObject *u = PyUnicode_FromFormat(unicode_format(format).c_str(), args...);
    if (!u)
        return nullptr;
    PyObject *result = PyUnicode_AsUTF8String(u);
    Py_DECREF(u);
    return result;
}
template <class... A>
inline PyObject *raise_format(PyObject *type, char const *format, A... args) {
    PyObject *message = text_format(format, args...);
    if (message) {
        PyErr_SetObject(type, message);
        Py_DECREF(message);
    }
    return nullptr;
}

// Integers: the built-in "int" of Python 2 (a C long); "long" is the arbitrary-precision one.
inline PyObject *int_from_long(long v) {
    return PyInt_FromLong(v);
}
// An int when the value fits a C long, else a long, as 2.7's own conversions do.
inline PyObject *int_from_long_long(long long v) {
    if (v >= LONG_MIN && v <= LONG_MAX)
        return PyInt_FromLong(static_cast<long>(v));
    return PyLong_FromLongLong(v);
}
inline PyObject *int_from_unsigned_long_long(unsigned long long v) {
    if (v <= static_cast<unsigned long long>(LONG_MAX))
        return PyInt_FromLong(static_cast<long>(v));
    return PyLong_FromUnsignedLongLong(v);
}
inline PyObject *int_from_unsigned_long(unsigned long v) {
    return int_from_unsigned_long_long(v);
}
inline PyTypeObject *int_type() {
    return &PyInt_Type;
}
// Integers are int (a C long) or long objects; the long readers of 2.7 take only longs.
inline bool is_exact_int(PyTypeObject const *t) {
    return t == &PyInt_Type || t == &PyLong_Type;
}
// Whether `o` is an integer of a built-in integer type (int or long) or a subclass, and its value
// as a double (OverflowError when too large).
inline bool int_kind_check(PyObject *o) {
    return PyInt_Check(o) || PyLong_Check(o);
}
inline double int_as_double(PyObject *o) {
    return PyInt_Check(o) ? static_cast<double>(PyInt_AsLong(o)) : PyLong_AsDouble(o);
}
inline long read_long(PyObject *o) {
    return PyInt_Check(o) ? PyInt_AsLong(o) : PyLong_AsLong(o);
}
inline bool read_long_if_fits(PyObject *o, long *v) {
    if (PyInt_Check(o)) {
        *v = PyInt_AsLong(o);
        return true;
    }
    int overflow;
    long r = PyLong_AsLongAndOverflow(o, &overflow);
    *v = r;
    return !overflow;
}

// 2.7's PySlice_GetIndicesEx takes the slice as a PySliceObject*.
inline int slice_get_indices(PyObject *slice, Py_ssize_t n, Py_ssize_t *start, Py_ssize_t *stop,
                             Py_ssize_t *step, Py_ssize_t *length) {
    return PySlice_GetIndicesEx(reinterpret_cast<PySliceObject *>(slice), n, start, stop, step,
                                length);
}

// The argument-array call, through a tuple of the positional arguments.
inline PyObject *vectorcall(PyObject *callable, PyObject *const *args, std::size_t nargsf) {
    Py_ssize_t const n = argument_count(nargsf);
    PyObject *tuple = PyTuple_New(n);
    if (!tuple)
        return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (PyTuple_SetItem(tuple, i, new_ref(args[i])) < 0) {
            Py_DECREF(tuple);
            return nullptr;
        }
    PyObject *result = PyObject_Call(callable, tuple, nullptr);
    Py_DECREF(tuple);
    return result;
}
// 2.7's PyObject_CallFunction and PyObject_CallMethod take their strings as char*.
template <class... A>
inline PyObject *call_function(PyObject *callable, char const *format, A... args) {
    return PyObject_CallFunction(callable, const_cast<char *>(format), args...);
}
template <class... A>
inline PyObject *call_method(PyObject *o, char const *name, char const *format, A... args) {
    return PyObject_CallMethod(o, const_cast<char *>(name), const_cast<char *>(format), args...);
}

// "/" calls "__div__" (and "__rdiv__", "__idiv__") unless true division is in effect: the
// operators bound for "/" answer to both sets of names.
constexpr bool classic_division = true;
constexpr char const next_method_name[] = "next";

// Modules are created by name, borrowed from the interpreter's module dictionary.
using module_definition = char const *;
inline void set_module_doc(PyObject *module, char const *doc) {
    if (module && doc && PyModule_AddStringConstant(module, "__doc__", doc) < 0)
        PyErr_Clear(); // the module stays usable without its docstring
}

} // namespace quorl::python::compat

#define QUORL_PYTHON_COMPAT_MODULE_ENTRY(name, doc, body)                                         \
    extern "C" QUORL_PYTHON_COMPAT_EXPORT void QUORL_PYTHON_INIT_NAME(name)() {                   \
        ::quorl::python::compat::set_module_doc(                                                  \
            ::quorl::python::detail::init_module(#name, &body), doc);                             \
    }
#endif // PY_MAJOR_VERSION == 2

namespace quorl::python::compat {

// The contents of objects, read and written through functions of the C API or of the runtime:
// no object layout is compiled into a module (the headers build under the limited API).
// The value of a float object (PyFloat_Check holds: the caller checked), read by the runtime.
QUORL_PYTHON_DECL double float_value(PyObject *checked_float) noexcept;
// The size and the items (borrowed) of a sequence made by PySequence_Fast: a list or a tuple.
inline Py_ssize_t fast_size(PyObject *seq) noexcept {
    return PyList_Check(seq) ? PyList_Size(seq) : PyTuple_Size(seq);
}
inline PyObject *fast_item(PyObject *seq, Py_ssize_t i) noexcept {
    return PyList_Check(seq) ? PyList_GetItem(seq, i) : PyTuple_GetItem(seq, i);
}
// Sets the size field of a variable-size object (PyVarObject's, part of the stable ABI).
inline void set_size(PyObject *o, Py_ssize_t n) noexcept {
#if PY_VERSION_HEX >= 0x03090000
    Py_SET_SIZE(reinterpret_cast<PyVarObject *>(o), n);
#else
    reinterpret_cast<PyVarObject *>(o)->ob_size = n;
#endif
}
// The type's name as given when it was made (tp_name).
QUORL_PYTHON_DECL char const *type_name(PyTypeObject const *type) noexcept;
// The type's own attribute dictionary (borrowed), not a base's.
QUORL_PYTHON_DECL PyObject *type_own_dict(PyTypeObject *type) noexcept;
// Whether the calling thread has a thread state that holds the GIL.
QUORL_PYTHON_DECL bool gil_state_check() noexcept;

} // namespace quorl::python::compat
