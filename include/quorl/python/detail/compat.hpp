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

// The supported range; configuring with CMake refuses other versions before anything compiles
// (cmake/QuorlPythonCheckVersion.cmake), this is the same check for builds without it.
#define QUORL_PYTHON_MIN_PY_VERSION_HEX 0x03080000
#define QUORL_PYTHON_END_PY_VERSION_HEX 0x030E0000 // the first version not supported
#if PY_VERSION_HEX < QUORL_PYTHON_MIN_PY_VERSION_HEX ||                                           \
    PY_VERSION_HEX >= QUORL_PYTHON_END_PY_VERSION_HEX
#error "Quorl Python supports CPython 3.8 to 3.13; this Python.h is of another version."
#endif

// ---------------------------------------------------------------------------------------------
// Newer C API names on the older versions, with the behaviour they have where they are native:
// code elsewhere uses the names of the newest supported version. Each is defined only where
// the interpreter lacks it, as a macro, so a later compatibility header sees it as present.

namespace quorl::python::compat::backport {
template <class T> inline PyObject *as_object(T *o) noexcept {
    return reinterpret_cast<PyObject *>(o);
}
} // namespace quorl::python::compat::backport

// A module's import function is exported even from code built with hidden visibility, as 3.9's
// PyMODINIT_FUNC does (3.8's carries no visibility, and the import would not find the function).
#if PY_VERSION_HEX < 0x03090000 && !defined(_WIN32)
#undef PyMODINIT_FUNC
#define PyMODINIT_FUNC extern "C" __attribute__((visibility("default"))) PyObject *
#endif

#if PY_VERSION_HEX < 0x030A0000 && !defined(Py_NewRef)
namespace quorl::python::compat::backport {
inline PyObject *new_ref(PyObject *o) noexcept {
    Py_INCREF(o);
    return o;
}
inline PyObject *xnew_ref(PyObject *o) noexcept {
    Py_XINCREF(o);
    return o;
}
} // namespace quorl::python::compat::backport
#define Py_NewRef(o)                                                                              \
    ::quorl::python::compat::backport::new_ref(::quorl::python::compat::backport::as_object(o))
#define Py_XNewRef(o)                                                                             \
    ::quorl::python::compat::backport::xnew_ref(::quorl::python::compat::backport::as_object(o))
#endif

#if PY_VERSION_HEX < 0x03090000 && !defined(Py_IS_TYPE)
namespace quorl::python::compat::backport {
inline bool is_type(PyObject *o, PyTypeObject *t) noexcept {
    return Py_TYPE(o) == t;
}
inline void set_type(PyObject *o, PyTypeObject *t) noexcept {
    o->ob_type = t;
}
inline void set_size(PyObject *o, Py_ssize_t n) noexcept {
    reinterpret_cast<PyVarObject *>(o)->ob_size = n;
}
inline void set_refcnt(PyObject *o, Py_ssize_t n) noexcept {
    o->ob_refcnt = n;
}
inline PyObject *call_no_args(PyObject *callable) noexcept {
    return _PyObject_Vectorcall(callable, nullptr, 0, nullptr);
}
inline PyObject *call_one_arg(PyObject *callable, PyObject *arg) noexcept {
    PyObject *args[2] = {nullptr, arg};
    return _PyObject_Vectorcall(callable, args + 1, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}
// The method `name` of args[0] called with the other arguments, as 3.9's
// PyObject_VectorcallMethod.
inline PyObject *vectorcall_method(PyObject *name, PyObject *const *args, std::size_t nargsf,
                                   PyObject *kwnames) noexcept {
    PyObject *callable = PyObject_GetAttr(args[0], name);
    if (!callable)
        return nullptr;
    // As CPython does: args[0] gives way to the bound object, so args[0] is the slot the caller's
    // PY_VECTORCALL_ARGUMENTS_OFFSET, if any, now offers.
    PyObject *result = _PyObject_Vectorcall(callable, args + 1, nargsf - 1, kwnames);
    Py_DECREF(callable);
    return result;
}
} // namespace quorl::python::compat::backport
#define Py_IS_TYPE(o, t)                                                                          \
    ::quorl::python::compat::backport::is_type(::quorl::python::compat::backport::as_object(o), t)
#define Py_SET_TYPE(o, t)                                                                         \
    ::quorl::python::compat::backport::set_type(::quorl::python::compat::backport::as_object(o), t)
#define Py_SET_SIZE(o, n)                                                                         \
    ::quorl::python::compat::backport::set_size(::quorl::python::compat::backport::as_object(o), n)
#define Py_SET_REFCNT(o, n)                                                                       \
    ::quorl::python::compat::backport::set_refcnt(                                                \
        ::quorl::python::compat::backport::as_object(o), n)
#define PyObject_CallNoArgs(c) ::quorl::python::compat::backport::call_no_args(c)
#define PyObject_CallOneArg(c, a) ::quorl::python::compat::backport::call_one_arg(c, a)
#define PyObject_VectorcallMethod(name, args, nargsf, kwnames)                                    \
    ::quorl::python::compat::backport::vectorcall_method(name, args, nargsf, kwnames)
// Vectorcall is public from 3.9; 3.8 has it under private names.
#define Py_TPFLAGS_HAVE_VECTORCALL _Py_TPFLAGS_HAVE_VECTORCALL
#define PyObject_Vectorcall _PyObject_Vectorcall
#define PyObject_VectorcallDict _PyObject_FastCallDict
#define PyVectorcall_Function _PyVectorcall_Function
#endif

#if PY_VERSION_HEX < 0x030B0000 && !defined(PyErr_GetHandledException)
namespace quorl::python::compat::backport {
// The exception being handled (in an except clause or a C equivalent): a new reference, or null.
inline PyObject *get_handled_exception() noexcept {
    PyObject *type, *value, *traceback;
    PyErr_GetExcInfo(&type, &value, &traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    if (value == Py_None) {
        Py_DECREF(value);
        return nullptr;
    }
    return value;
}
inline void set_handled_exception(PyObject *exception) noexcept {
    if (!exception || exception == Py_None) {
        PyErr_SetExcInfo(nullptr, nullptr, nullptr);
        return;
    }
    Py_INCREF(exception);
    PyErr_SetExcInfo(Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exception))), exception,
                     PyException_GetTraceback(exception));
}
} // namespace quorl::python::compat::backport
#define PyErr_GetHandledException() ::quorl::python::compat::backport::get_handled_exception()
#define PyErr_SetHandledException(e) ::quorl::python::compat::backport::set_handled_exception(e)
#endif

#if PY_VERSION_HEX < 0x030D0000 && !defined(PyThreadState_GetUnchecked)
namespace quorl::python::compat::backport {
inline int get_optional_attr(PyObject *o, PyObject *name, PyObject **result) noexcept {
    return _PyObject_LookupAttr(o, name, result);
}
inline int get_optional_attr_string(PyObject *o, char const *name, PyObject **result) noexcept {
    PyObject *text = PyUnicode_FromString(name);
    if (!text) {
        *result = nullptr;
        return -1;
    }
    int status = _PyObject_LookupAttr(o, text, result);
    Py_DECREF(text);
    return status;
}
inline int dict_get_item_ref(PyObject *d, PyObject *key, PyObject **result) noexcept {
    PyObject *item = PyDict_GetItemWithError(d, key); // borrowed
    *result = Py_XNewRef(item);
    return item ? 1 : PyErr_Occurred() ? -1 : 0;
}
inline int dict_get_item_string_ref(PyObject *d, char const *key, PyObject **result) noexcept {
    PyObject *text = PyUnicode_FromString(key);
    if (!text) {
        *result = nullptr;
        return -1;
    }
    int status = dict_get_item_ref(d, text, result);
    Py_DECREF(text);
    return status;
}
inline PyObject *import_add_module_ref(char const *name) noexcept {
    return Py_XNewRef(PyImport_AddModule(name));
}
} // namespace quorl::python::compat::backport
#define PyThreadState_GetUnchecked() _PyThreadState_UncheckedGet()
#define PyObject_GetOptionalAttr(o, n, r)                                                         \
    ::quorl::python::compat::backport::get_optional_attr(o, n, r)
#define PyObject_GetOptionalAttrString(o, n, r)                                                   \
    ::quorl::python::compat::backport::get_optional_attr_string(o, n, r)
#define PyDict_GetItemRef(d, k, r) ::quorl::python::compat::backport::dict_get_item_ref(d, k, r)
#define PyDict_GetItemStringRef(d, k, r)                                                          \
    ::quorl::python::compat::backport::dict_get_item_string_ref(d, k, r)
#define PyImport_AddModuleRef(name) ::quorl::python::compat::backport::import_add_module_ref(name)
#define PyLong_AsInt(o) _PyLong_AsInt(o)
#endif

#if PY_VERSION_HEX < 0x030D0000 && !defined(PyWeakref_GetRef)
namespace quorl::python::compat::backport {
// A new reference to the referent of `ref` (1), null when it died (0), -1 with TypeError when
// `ref` is not a weak reference.
inline int weakref_get_ref(PyObject *ref, PyObject **result) noexcept {
    if (!ref || !PyWeakref_Check(ref)) {
        *result = nullptr;
        PyErr_SetString(PyExc_TypeError, "expected a weakref");
        return -1;
    }
    PyObject *o = PyWeakref_GET_OBJECT(ref);
    *result = o == Py_None ? nullptr : Py_NewRef(o);
    return *result ? 1 : 0;
}
} // namespace quorl::python::compat::backport
#define PyWeakref_GetRef(ref, result)                                                             \
    ::quorl::python::compat::backport::weakref_get_ref(ref, result)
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
    return PyModule_Create2(&def, PYTHON_API_VERSION);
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
    // Asked of the type, not read from tp_dict: from 3.12 a static built-in type keeps its
    // dictionary in the interpreter and tp_dict is null. Looked up at each call, as nothing of
    // one interpreter lifetime may be kept for the next.
    PyObject *descriptor =
        PyObject_GetAttrString(reinterpret_cast<PyObject *>(&PyBaseObject_Type), "__getstate__");
    if (!descriptor) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(descriptor); // object's own, which the type keeps alive
    if (Py_TYPE(descriptor) != &PyMethodDescr_Type)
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
// The object a weak reference refers to (borrowed), or None once it died: what
// PyWeakref_GET_OBJECT gives, deprecated in 3.13. No reference is taken, so it suits traverse
// functions and callbacks of dying objects; code that goes on using the object takes its own
// reference (or uses PyWeakref_GetRef).
inline PyObject *weakref_referent(PyObject *ref) {
    PyObject *o = reinterpret_cast<PyWeakReference *>(ref)->wr_object;
    // A referent whose count reached zero may wait in a trashcan chain before its weak references
    // are cleared: it is dead all the same.
    return Py_REFCNT(o) > 0 ? o : Py_None;
}
inline bool weakref_is_dead(PyObject *ref) {
    return weakref_referent(ref) == Py_None;
}
// The callback a weak reference calls when its referent dies, or null.
inline PyObject *weakref_callback(PyObject *ref) {
    return reinterpret_cast<PyWeakReference *>(ref)->wr_callback;
}

// Makes the heap type `type` export buffers through these two functions. The slots of a heap
// type live in its own type object (the buffer table the interpreter allocated with it), and
// classes derived from it later inherit them. False, with the error set, on failure.
//
// From 3.12 the buffer slots have the names __buffer__ and __release_buffer__: making a class,
// the interpreter sets each of its slots from the name it finds along the method resolution
// order, and clears a slot no name is found for. Slots set after the type was made have no name,
// so a class derived from it later (by class_ or in Python) would lose them, and
// collections.abc.Buffer would not recognise its instances. The type therefore gets the names
// the interpreter gives a type made with these slots: slot wrappers of the two functions, with
// the wrapper descriptions of a built-in type that has both slots.
inline bool set_buffer_slots(PyTypeObject *type, getbufferproc get, releasebufferproc release) {
    auto *heap = reinterpret_cast<PyHeapTypeObject *>(type);
    heap->as_buffer.bf_getbuffer = get;
    heap->as_buffer.bf_releasebuffer = release;
    type->tp_as_buffer = &heap->as_buffer;
#if PY_VERSION_HEX >= 0x030C0000
    struct slot_name {
        char const *name;
        void *function;
    };
    slot_name const names[] = {{"__buffer__", reinterpret_cast<void *>(get)},
                               {"__release_buffer__", reinterpret_cast<void *>(release)}};
    for (slot_name const &n : names) {
        if (!n.function)
            continue;
        // The description lives in the interpreter's static slot table.
        PyObject *model =
            PyObject_GetAttrString(reinterpret_cast<PyObject *>(&PyByteArray_Type), n.name);
        if (!model)
            return false;
        if (!Py_IS_TYPE(model, &PyWrapperDescr_Type)) {
            Py_DECREF(model);
            PyErr_Format(PyExc_SystemError, "bytearray.%s is not a slot wrapper", n.name);
            return false;
        }
        wrapperbase *base = reinterpret_cast<PyWrapperDescrObject *>(model)->d_base;
        Py_DECREF(model);
        PyObject *descriptor = PyDescr_NewWrapper(type, base, n.function);
        if (!descriptor)
            return false;
        int const set = PyDict_SetItemString(type->tp_dict, n.name, descriptor);
        Py_DECREF(descriptor);
        if (set < 0)
            return false;
    }
    PyType_Modified(type);
#endif
    return true;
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

namespace quorl::python::compat {} // namespace quorl::python::compat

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

namespace quorl::python::compat {

// ---------------------------------------------------------------------------------------------
// The exception being raised, as one object. 3.12 keeps only the normalised exception instance
// (PyErr_GetRaisedException); PyErr_Fetch and PyErr_Restore are deprecated there. Below 3.12 the
// indicator holds a (type, value, traceback) triple that may not be normalised yet.

// Takes the exception being raised: a new reference to the normalised instance, its traceback
// set as its __traceback__; the error indicator is cleared. Null when no exception is set.
inline PyObject *take_raised_exception() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
        return nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    Py_DECREF(type);
    Py_XDECREF(traceback);
    return value;
#endif
}

// Raises `exception` (an exception instance, or null to clear the indicator) with its
// __traceback__; steals the reference. Replaces whatever exception was being raised.
inline void restore_raised_exception(PyObject *exception) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exception);
#else
    if (!exception) {
        PyErr_Restore(nullptr, nullptr, nullptr);
        return;
    }
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exception))), exception,
                  PyException_GetTraceback(exception));
#endif
}

// Keeps the exception being raised (if any) aside for a scope and raises it again when the scope
// ends: for cleanup code that must call the API while an error is pending. An error raised inside
// the scope and still set at its end is replaced.
class pending_exception_scope {
public:
#if PY_VERSION_HEX >= 0x030C0000
    pending_exception_scope() noexcept : m_exception(PyErr_GetRaisedException()) {}
    ~pending_exception_scope() {
        PyErr_SetRaisedException(m_exception);
    }
#else
    // Kept as fetched: saving and restoring needs no normalisation (which could run Python code).
    pending_exception_scope() noexcept {
        PyErr_Fetch(&m_type, &m_exception, &m_traceback);
    }
    ~pending_exception_scope() {
        PyErr_Restore(m_type, m_exception, m_traceback);
    }
#endif
    pending_exception_scope(pending_exception_scope const &) = delete;
    pending_exception_scope &operator=(pending_exception_scope const &) = delete;

private:
#if PY_VERSION_HEX < 0x030C0000
    PyObject *m_type, *m_traceback;
#endif
    PyObject *m_exception;
};

// Adds the str `note` to the exception's __notes__, as BaseException.add_note (3.11+) does,
// creating the list when absent. Before 3.11 the list is kept all the same: code reading
// __notes__ sees it, only the interpreter's traceback display does not show it. 0 on success;
// -1 with TypeError when `note` is not a str or __notes__ is not a list.
inline int add_note(PyObject *exception, PyObject *note) noexcept {
    if (!PyUnicode_Check(note)) {
        PyErr_Format(PyExc_TypeError, "note must be a str, not '%s'", Py_TYPE(note)->tp_name);
        return -1;
    }
#if PY_VERSION_HEX >= 0x030B0000
    PyObject *result = PyObject_CallMethod(exception, "add_note", "O", note);
    if (!result)
        return -1;
    Py_DECREF(result);
    return 0;
#else
    PyObject *notes = PyObject_GetAttrString(exception, "__notes__");
    if (!notes) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            return -1;
        PyErr_Clear();
        notes = PyList_New(0);
        if (!notes)
            return -1;
        if (PyObject_SetAttrString(exception, "__notes__", notes) < 0) {
            Py_DECREF(notes);
            return -1;
        }
    }
    int status;
    if (PyList_Check(notes)) {
        status = PyList_Append(notes, note);
    } else {
        PyErr_SetString(PyExc_TypeError, "Cannot add note: __notes__ is not a list");
        status = -1;
    }
    Py_DECREF(notes);
    return status;
#endif
}
inline int add_note(PyObject *exception, char const *note) noexcept {
    PyObject *text = PyUnicode_FromString(note);
    if (!text)
        return -1;
    int status = add_note(exception, text);
    Py_DECREF(text);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Immortal objects (3.12+): None, True, False, small ints, interned literals and static types keep
// a fixed, very large reference count that Py_INCREF and Py_DECREF do not change. A test or a
// check that reads the count of such an object learns nothing from it.
inline bool is_immortal(PyObject *o) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    return _Py_IsImmortal(o);
#else
    (void)o;
    return false;
#endif
}

// True when `o` is referenced from nowhere but the caller's one reference: an object the caller
// may reuse or change in place. Never true for an immortal object.
inline bool is_sole_reference(PyObject *o) noexcept {
    return Py_REFCNT(o) == 1 && !is_immortal(o);
}

// ---------------------------------------------------------------------------------------------
// Instance dictionaries and weak-reference lists. From 3.11 (dictionaries) and 3.12 (weak
// references) a heap type may keep them before the object header, "managed" by the interpreter,
// and says so with a type flag instead of a positive offset.
#if PY_VERSION_HEX >= 0x030B0000
inline constexpr unsigned long managed_dict_flag = Py_TPFLAGS_MANAGED_DICT;
#else
inline constexpr unsigned long managed_dict_flag = 0;
#endif
#if PY_VERSION_HEX >= 0x030C0000
inline constexpr unsigned long managed_weakref_flag = Py_TPFLAGS_MANAGED_WEAKREF;
#else
inline constexpr unsigned long managed_weakref_flag = 0;
#endif

// True when instances of `type` have a __dict__ (at an offset or managed).
inline bool type_has_instance_dict(PyTypeObject *type) noexcept {
    return type->tp_dictoffset != 0 || (type->tp_flags & managed_dict_flag) != 0;
}
inline bool type_has_managed_dict(PyTypeObject *type) noexcept {
    return (type->tp_flags & managed_dict_flag) != 0;
}
// True when instances of `type` can be weakly referenced (at an offset or managed).
inline bool type_has_weakref_list(PyTypeObject *type) noexcept {
    return type->tp_weaklistoffset != 0 || (type->tp_flags & managed_weakref_flag) != 0;
}
inline bool type_has_managed_weakref(PyTypeObject *type) noexcept {
    return (type->tp_flags & managed_weakref_flag) != 0;
}

// tp_traverse and tp_clear of a type with a managed dictionary visit and clear it (3.12+ only;
// 3.11's managed dictionaries are visited by the interpreter's subtype slots). 0 and nothing
// where the type has no managed dictionary.
inline int visit_managed_dict(PyObject *o, visitproc visit, void *arg) {
#if PY_VERSION_HEX >= 0x030D0000
    if (type_has_managed_dict(Py_TYPE(o)))
        return PyObject_VisitManagedDict(o, visit, arg);
#elif PY_VERSION_HEX >= 0x030C0000
    if (type_has_managed_dict(Py_TYPE(o)))
        return _PyObject_VisitManagedDict(o, visit, arg);
#else
    (void)o, (void)visit, (void)arg;
#endif
    return 0;
}
inline void clear_managed_dict(PyObject *o) {
#if PY_VERSION_HEX >= 0x030D0000
    if (type_has_managed_dict(Py_TYPE(o)))
        PyObject_ClearManagedDict(o);
#elif PY_VERSION_HEX >= 0x030C0000
    if (type_has_managed_dict(Py_TYPE(o)))
        _PyObject_ClearManagedDict(o);
#else
    (void)o;
#endif
}

// The dictionary of a type: a new reference. From 3.12 a static built-in type (int, object...)
// keeps it in the interpreter and its tp_dict is null.
inline PyObject *type_dict(PyTypeObject *type) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    return PyType_GetDict(type);
#else
    return Py_XNewRef(type->tp_dict);
#endif
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// ---------------------------------------------------------------------------------------------
// The layout of int objects, for types that extend int with a field of their own. Up to 3.11 an
// int is a variable-size object whose ob_size is the signed digit count; from 3.12 the count sits
// in the value's tag, after its sign bits, and ob_size is gone.
#if PY_VERSION_HEX >= 0x030C0000
inline constexpr std::size_t long_digits_offset =
    offsetof(PyLongObject, long_value) + offsetof(_PyLongValue, ob_digit);
inline std::size_t long_digit_count(PyObject *o) noexcept {
    return static_cast<std::size_t>(reinterpret_cast<PyLongObject *>(o)->long_value.lv_tag >>
                                    _PyLong_NON_SIZE_BITS);
}
#else
inline constexpr std::size_t long_digits_offset = offsetof(PyLongObject, ob_digit);
inline std::size_t long_digit_count(PyObject *o) noexcept {
    Py_ssize_t size = Py_SIZE(o);
    return static_cast<std::size_t>(size < 0 ? -size : size);
}
#endif

} // namespace quorl::python::compat

namespace quorl::python::compat {

// The keyword names a vector call receives. From 3.9 the interpreter refuses keyword
// dictionaries with keys that are not strings before it turns them into names
// ("keywords must be strings"); 3.8's PyObject_Call and f(**kwargs) pass any key on. A vector
// call entry makes that check itself on 3.8: 0, or -1 with TypeError set.
inline int check_vector_keywords(PyObject *kwnames) noexcept {
#if PY_VERSION_HEX < 0x03090000
    if (kwnames) {
        Py_ssize_t const n = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (!PyUnicode_Check(PyTuple_GET_ITEM(kwnames, i))) {
                PyErr_SetString(PyExc_TypeError, "keywords must be strings");
                return -1;
            }
        }
    }
#else
    (void)kwnames;
#endif
    return 0;
}

} // namespace quorl::python::compat
