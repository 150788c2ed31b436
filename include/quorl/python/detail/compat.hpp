// Every difference between the Python versions this library builds against lives here.
#pragma once

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include <cstddef>

#if PY_MAJOR_VERSION < 3
#error "This build of Quorl Python supports Python 3 only."
#endif

namespace quorl::python::compat {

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

// Integers: Python 3 has only the one integer type.
inline PyObject *int_from_long(long v) {
    return PyLong_FromLong(v);
}
inline bool int_check(PyObject *o) {
    return PyLong_Check(o);
}
inline PyTypeObject *int_type() {
    return &PyLong_Type;
}

// Division: "/" on objects is floor division in the Python 3 build.
inline PyObject *number_divide(PyObject *a, PyObject *b) {
    return PyNumber_FloorDivide(a, b);
}
inline PyObject *number_inplace_divide(PyObject *a, PyObject *b) {
    return PyNumber_InPlaceFloorDivide(a, b);
}

// Module creation from the caller's definition; a new reference or null with the error set.
inline PyObject *create_module(PyModuleDef &def) {
    return PyModule_Create2(&def, 1013);
}

// Binding a function to an instance: Python 3 has no unbound methods.
inline PyObject *method_new(PyObject *func, PyObject *self) {
    return PyMethod_New(func, self);
}

// A call with positional arguments in an array (nargsf may carry PY_VECTORCALL_ARGUMENTS_OFFSET).
inline PyObject *vectorcall(PyObject *callable, PyObject *const *args, std::size_t nargsf) {
#if PY_VERSION_HEX >= 0x03090000
    return PyObject_Vectorcall(callable, args, nargsf, nullptr);
#else
    return _PyObject_Vectorcall(callable, args, nargsf, nullptr);
#endif
}

// Calls with a format, the replacement for the deprecated PyEval_CallFunction.
template <class... A>
inline PyObject *call_function(PyObject *callable, char const *format, A... args) {
    return PyObject_CallFunction(callable, format, args...);
}

// The attribute `key` (a str) found along the type's method resolution order without invoking
// descriptors: borrowed, null when absent. Never sets a Python error.
inline PyObject *type_lookup(PyTypeObject *type, PyObject *key) {
    return _PyType_Lookup(type, key);
}

// The address of the object's instance-dictionary slot, null when its type has none; the slot
// itself may hold null (no dictionary made yet).
inline PyObject **instance_dict_slot(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
#ifdef Py_TPFLAGS_MANAGED_DICT
    bool const managed = PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT);
#else
    bool const managed = false;
#endif
    // A fixed slot (wrapped instances have one) is read directly; the rest asks the interpreter.
    if (type->tp_dictoffset > 0 && !managed)
        return reinterpret_cast<PyObject **>(reinterpret_cast<char *>(o) + type->tp_dictoffset);
    return _PyObject_GetDictPtr(o);
}

// The layout of Python's property object, which the static-property type shares: the three
// accessors, the docstring, (since 3.10) the name given by __set_name__, and the flag that says
// whether the docstring was taken from the getter.
struct property_layout {
    PyObject_HEAD PyObject *fget;
    PyObject *fset;
    PyObject *fdel;
    PyObject *doc;
#if PY_VERSION_HEX >= 0x030A0000
    PyObject *name;
#endif
    int getter_doc;
};

} // namespace quorl::python::compat

// The module entry point's name and the return of the import function.
#define QUORL_PYTHON_INIT_NAME(name) PyInit_##name

namespace quorl::python::compat {

// True when `bound` is object's own __getstate__ bound to an instance. Since 3.11 every object
// has one, inherited from `object`; code that treats "__getstate__" as an opt-in asks this.
inline bool is_default_getstate(PyObject *bound) {
#if PY_VERSION_HEX >= 0x030B0000
    if (!PyCFunction_Check(bound))
        return false;
    PyObject *descriptor = PyDict_GetItemString(PyBaseObject_Type.tp_dict, "__getstate__");
    if (!descriptor || Py_TYPE(descriptor) != &PyMethodDescr_Type)
        return false;
    return reinterpret_cast<PyCFunctionObject *>(bound)->m_ml ==
           reinterpret_cast<PyMethodDescrObject *>(descriptor)->d_method;
#else
    (void)bound;
    return false;
#endif
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// The weak references of an object, in the order of its weak-reference list: the first one
// (`list_head` is the object's weak-list field) and the one after `ref`; null at the end.
inline PyObject *weakref_first(PyObject *list_head) {
    return list_head;
}
inline PyObject *weakref_next(PyObject *ref) {
    return reinterpret_cast<PyObject *>(reinterpret_cast<PyWeakReference *>(ref)->wr_next);
}
// The callback a weak reference calls when its referent dies, or null.
inline PyObject *weakref_callback(PyObject *ref) {
    return reinterpret_cast<PyWeakReference *>(ref)->wr_callback;
}

// Makes the heap type `type` export buffers through these two functions. The slots of a heap
// type live in its own type object (the buffer table the interpreter allocated with it), and
// classes derived from it later inherit them.
inline void set_buffer_slots(PyTypeObject *type, getbufferproc get, releasebufferproc release) {
    auto *heap = reinterpret_cast<PyHeapTypeObject *>(type);
    heap->as_buffer.bf_getbuffer = get;
    heap->as_buffer.bf_releasebuffer = release;
    type->tp_as_buffer = &heap->as_buffer;
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// The type's version tag while it is valid, 0 otherwise. A valid tag names one state of the
// type's attributes: any change to the type or its bases invalidates it, and no other type or
// later state ever gets the same tag, so (type, tag) can key caches of class attributes.
inline unsigned int type_version_tag(PyTypeObject *type) {
#if PY_VERSION_HEX >= 0x030C0000
    return type->tp_version_tag;
#else
    return PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG) ? type->tp_version_tag : 0;
#endif
}

// Makes calls of a class object skip the generic type call (the tuple of arguments, the
// keyword dictionary and the separate __init__ call). Class objects use the entry from 3.9 on;
// before that the assignment has no effect.
inline void set_type_vectorcall(PyTypeObject *type, vectorcallfunc entry) {
    type->tp_vectorcall = entry;
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// True for an exact str that is interned: equal to another interned str only if identical.
inline bool is_interned_text(PyObject *o) {
    return PyUnicode_CheckExact(o) && PyUnicode_CHECK_INTERNED(o) != 0;
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// The pending exception as one normalised exception object with its traceback attached, cleared
// from the indicator: a new reference, or null when none is pending.
inline PyObject *take_pending_exception() {
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
        return nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value)
        PyException_SetTraceback(value, traceback);
    Py_XDECREF(traceback);
    Py_DECREF(type);
    return value;
#endif
}

// Makes `exception` (an exception object from take_pending_exception; the reference is stolen)
// the pending exception again, with its traceback.
inline void restore_pending_exception(PyObject *exception) {
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exception);
#else
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exception))), exception,
                  PyException_GetTraceback(exception));
#endif
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// True when the calling thread runs in the process's main interpreter (not one made by
// Py_NewInterpreter).
inline bool in_main_interpreter() {
#if PY_VERSION_HEX >= 0x03090000
    return PyInterpreterState_Get() == PyInterpreterState_Main();
#else
    return PyThreadState_Get()->interp == PyInterpreterState_Main();
#endif
}

// The calling interpreter's own dictionary for extension state (borrowed), released by the
// interpreter when it is finalised; null with no error set when there is none.
inline PyObject *interpreter_dict() {
#if PY_VERSION_HEX >= 0x03090000
    return PyInterpreterState_GetDict(PyInterpreterState_Get());
#else
    return PyInterpreterState_GetDict(PyThreadState_Get()->interp);
#endif
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// The thread state that holds the GIL as the runtime records it (up to 3.11 the one of whichever
// thread holds it, since 3.12 the calling thread's own), or null; never a fatal error.
inline PyThreadState *current_thread_state() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    return PyThreadState_GetUnchecked();
#else
    return _PyThreadState_UncheckedGet();
#endif
}

// Whether the calling thread holds the GIL. PyGILState_Check() alone answers yes on any thread
// once sub-interpreters exist; the recorded holder alone is another thread's up to 3.11.
inline bool thread_holds_gil() noexcept {
    return current_thread_state() != nullptr && PyGILState_Check();
}

} // namespace quorl::python::compat
