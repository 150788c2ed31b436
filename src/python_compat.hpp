// The runtime's side of the differences between the Python versions it builds against: the
// newer C API names on the older versions, the layouts and private calls of each version, and the
// Python 2.7 layer. Only the runtime's sources include it; the public headers use the names of
// <quorl/python/detail/compat.hpp>, which this header includes.
#pragma once

#include <quorl/python/detail/compat.hpp>

#include <climits>
#include <cstddef>
#include <string>

#if PY_MAJOR_VERSION >= 3

// ---------------------------------------------------------------------------------------------
// Newer C API names on the older versions, with the behaviour they have where they are native:
// code elsewhere uses the names of the newest supported version. Each is defined only where
// the interpreter lacks it, as a macro, so a later compatibility header sees it as present.

namespace quorl::python::compat::backport {
template <class T> inline PyObject *as_object(T *o) noexcept {
    return reinterpret_cast<PyObject *>(o);
}
} // namespace quorl::python::compat::backport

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

inline bool int_check(PyObject *o) {
    return PyLong_Check(o);
}
// Whether numbers of a type define truth (__bool__; Python 2 calls it __nonzero__).
inline bool has_bool_slot(PyNumberMethods const *number) {
    return number && number->nb_bool;
}

// exec_file on a directory: Python 3's run-time opens it and reports the read's OSError.
inline constexpr bool directory_is_no_such_file = false;

// The type's __iter__ slot, or null.
inline getiterfunc iter_slot(PyTypeObject *type) {
    return type->tp_iter;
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

// The dictionary of an old-style class (borrowed), or null for anything else: Python 3 has none.
inline PyObject *classic_class_dict(PyObject *) {
    return nullptr;
}

// Binding a function to an instance: Python 3 has no unbound methods.
inline PyObject *method_new(PyObject *func, PyObject *self) {
    return PyMethod_New(func, self);
}

// The attribute `key` (a str) found along the type's method resolution order without invoking
// descriptors: borrowed, null when absent. Never sets a Python error.
inline PyObject *type_lookup(PyTypeObject *type, PyObject *key) {
    return _PyType_Lookup(type, key);
}

// The offset of the instance-dictionary slot from the start of every instance of the type, when it
// is fixed (wrapped instances have one); 0 otherwise.
inline Py_ssize_t fixed_instance_dict_offset(PyTypeObject *type) {
#ifdef Py_TPFLAGS_MANAGED_DICT
    if (PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT))
        return 0;
#endif
    return type->tp_dictoffset > 0 ? type->tp_dictoffset : 0;
}

// The address of the object's instance-dictionary slot, null when its type has none; the slot
// itself may hold null (no dictionary made yet).
inline PyObject **instance_dict_slot(PyObject *o) {
    // A fixed slot is read directly; the rest asks the interpreter.
    if (Py_ssize_t const offset = fixed_instance_dict_offset(Py_TYPE(o)))
        return reinterpret_cast<PyObject **>(reinterpret_cast<char *>(o) + offset);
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

// The buffer entries of a type that exports buffers through these two functions, and the type
// flag that makes the interpreter use them (none is needed in Python 3).
constexpr PyBufferProcs buffer_procs(getbufferproc get, releasebufferproc release) {
    return PyBufferProcs{get, release};
}
inline constexpr unsigned long buffer_type_flag = 0;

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
#if PY_VERSION_HEX >= 0x030B0000
    // Invalidation sets the tag to 0 (the interpreter's own attribute caches rely on that).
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

// A new object of the collected type `type` with `nitems` items: its header set, a reference to
// a heap type taken, not yet tracked by the collector, everything past the header uninitialised.
// Null with the error set when no memory is left.
inline PyObject *new_untracked_gc_object(PyTypeObject *type, Py_ssize_t nitems) {
    return reinterpret_cast<PyObject *>(_PyObject_GC_NewVar(type, nitems));
}

} // namespace quorl::python::compat

namespace quorl::python::compat {

// True for an exact str that is interned: equal to another interned str only if identical.
inline bool is_interned_text(PyObject *o) {
    return PyUnicode_CheckExact(o) && PyUnicode_CHECK_INTERNED(o) != 0;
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
// Static types readied again in a new interpreter lifetime (an embedding program that finalises
// the interpreter and starts it again). Readying `type` records it in its base's subclass list,
// keyed by its address. Up to 3.11 a built-in base that has subclasses keeps that list from one
// lifetime to the next, and an entry for `type` made in a finalised lifetime holds a weak
// reference of that lifetime: readying `type` again replaces the entry, and freeing the old
// weak reference would unlink it from the collector's lists of the finalised interpreter, whose
// heads the running one reuses. That weak reference is kept (never released) instead. From 3.12
// a built-in type's subclass list belongs to the interpreter and is gone after finalisation.
// 0, or -1 with the error set.
inline int keep_stale_subclass_entry(PyTypeObject *base, PyTypeObject *type) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    if (base->tp_flags & _Py_TPFLAGS_STATIC_BUILTIN)
        return 0;
#endif
    auto *subclasses = static_cast<PyObject *>(base->tp_subclasses);
    if (!subclasses || !PyDict_Check(subclasses))
        return 0;
    PyObject *key = PyLong_FromVoidPtr(type);
    if (!key)
        return -1;
    PyObject *entry = PyDict_GetItemWithError(subclasses, key); // borrowed
    Py_DECREF(key);
    if (!entry)
        return PyErr_Occurred() ? -1 : 0;
    Py_INCREF(entry); // abandoned: of a finalised lifetime (or a failed readying)
    return 0;
}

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

namespace quorl::python::compat {

inline char const *module_name(PyModuleDef &def) {
    return def.m_name;
}
inline void const *module_identity(PyModuleDef &def) {
    return &def;
}
// A module whose initialisation failed (the new reference is released).
inline void discard_module(PyModuleDef &, PyObject *module) {
    Py_DECREF(module);
}
// The import function's result: the new reference goes to the interpreter.
inline PyObject *module_result(PyObject *module) {
    return module;
}
// Interned text (a new reference).
inline PyObject *text_intern(char const *s) {
    return PyUnicode_InternFromString(s);
}
// The characters [begin, end) of a text object, and its length in characters.
inline PyObject *text_substring(PyObject *o, Py_ssize_t begin, Py_ssize_t end) {
    return PyUnicode_Substring(o, begin, end);
}
inline Py_ssize_t text_length(PyObject *o) {
    return PyUnicode_GET_LENGTH(o);
}
// The type's finaliser (tp_finalize) and its call from a deallocation; nonzero when resurrected.
inline bool has_finalizer(PyTypeObject *type) {
    return type->tp_finalize != nullptr;
}
inline int call_finalizer_from_dealloc(PyObject *self) {
    return PyObject_CallFinalizerFromDealloc(self);
}
inline bool string_in_place(PyObject *o) {
#if PY_VERSION_HEX >= 0x030C0000
    return PyUnicode_IS_ASCII(o); // every str is ready from 3.12, and the check is deprecated
#else
    return PyUnicode_IS_READY(o) && PyUnicode_IS_ASCII(o);
#endif
}
inline char const *string_data(PyObject *o) {
    return static_cast<char const *>(PyUnicode_DATA(o));
}
inline Py_ssize_t string_size(PyObject *o) {
    return PyUnicode_GET_LENGTH(o);
}
inline PyObject *string_to_bytes(PyObject *o) {
    return PyUnicode_AsUTF8String(o);
}
inline unsigned long read_unsigned_long(PyObject *o) {
    return PyLong_AsUnsignedLong(o);
}
inline long long read_long_long(PyObject *o) {
    return PyLong_AsLongLong(o);
}
inline unsigned long long read_unsigned_long_long(PyObject *o) {
    return PyLong_AsUnsignedLongLong(o);
}
inline double read_int_as_double(PyObject *o) {
    return PyLong_AsDouble(o);
}
inline PyObject *int_from_ssize(Py_ssize_t v) {
    return PyLong_FromSsize_t(v);
}
inline PyObject *int_from_size(std::size_t v) {
    return PyLong_FromSize_t(v);
}
inline Py_ssize_t read_ssize(PyObject *o) {
    return PyLong_AsSsize_t(o);
}
// Operations on text objects (new references, null with the error set).
inline PyObject *text_concat(PyObject *a, PyObject *b) {
    return PyUnicode_Concat(a, b);
}
inline PyObject *text_percent(PyObject *format, PyObject *values) {
    return PyUnicode_Format(format, values);
}
inline PyObject *text_join(PyObject *separator, PyObject *items) {
    return PyUnicode_Join(separator, items);
}
inline PyObject *text_split(PyObject *text, PyObject *separator) {
    return PyUnicode_Split(text, separator, -1);
}
// obj[begin:end] read, assigned (value) and deleted (null value); null bounds are open ends.
// Through a slice object: a new reference or null, and 0 or -1, with the error set.
inline PyObject *get_slice(PyObject *target, PyObject *begin, PyObject *end) {
    PyObject *s = PySlice_New(begin, end, nullptr);
    if (!s)
        return nullptr;
    PyObject *result = PyObject_GetItem(target, s);
    Py_DECREF(s);
    return result;
}
inline int set_slice(PyObject *target, PyObject *begin, PyObject *end, PyObject *value) {
    PyObject *s = PySlice_New(begin, end, nullptr);
    if (!s)
        return -1;
    int const status = value ? PyObject_SetItem(target, s, value) : PyObject_DelItem(target, s);
    Py_DECREF(s);
    return status;
}
// A function object found through a class (obj null or None) or an instance (tp_descr_get):
// the function itself or a bound method.
inline PyObject *bind_function(PyObject *function, PyObject *obj, PyObject *) {
    if (obj == nullptr || obj == Py_None) {
        Py_INCREF(function);
        return function;
    }
    return PyMethod_New(function, obj);
}
// Whether a heap type's deallocation, called as the base's by the generic one of a Python
// subclass, releases the subclass (since 3.8 the generic deallocation leaves that to a heap base).
constexpr bool base_dealloc_releases_subclass = true;
// The integers the built-in bool converter takes (besides None).
inline bool bool_source_check(PyObject *o) {
    return PyLong_Check(o);
}
// A new exception class "module.name" deriving from `base`.
inline PyObject *new_exception(char const *name, PyObject *base, PyObject *dict) {
    return PyErr_NewException(name, base, dict);
}
// Unicode objects as wide strings.
inline Py_ssize_t unicode_length(PyObject *o) {
    return PyUnicode_GetLength(o);
}
inline Py_ssize_t unicode_as_wide(PyObject *o, wchar_t *buffer, Py_ssize_t n) {
    return PyUnicode_AsWideChar(o, buffer, n);
}
// The code point of a unicode object of exactly one character; -1 for any other object.
inline long single_code_point(PyObject *o) {
    if (!PyUnicode_Check(o) || PyUnicode_GetLength(o) != 1)
        return -1;
    return static_cast<long>(PyUnicode_ReadChar(o, 0));
}
// The enumeration value layout: an int object (variable-size, its digits inside the header
// and past it) followed by the name, placed after the digits the value has.
constexpr std::size_t int_header_size = sizeof(PyLongObject);
static_assert(long_digits_offset + sizeof(digit) <= int_header_size,
              "the int header holds its first digit");
inline std::size_t int_digits_end(PyObject *self) {
    // int objects keep at least one digit allocated, zero included.
    std::size_t const count = long_digit_count(self);
    return long_digits_offset + (count == 0 ? 1 : count) * sizeof(digit);
}

} // namespace quorl::python::compat

#endif // PY_MAJOR_VERSION >= 3

#if PY_MAJOR_VERSION == 2
// The Python 2.7 build. Names the Python 3 code uses from newer C APIs are provided here with the
// meaning they have there, so that the sources outside this header stay the same.

#include <cstring>
#include <frameobject.h>

// Vectorcall does not exist: the argument-array calls are made through a tuple here.
#define QUORL_PYTHON_FUNCTION_VECTORCALL 0
#define PY_VECTORCALL_ARGUMENTS_OFFSET ((std::size_t)1 << (8 * sizeof(std::size_t) - 1))
using vectorcallfunc = PyObject *(*)(PyObject *, PyObject *const *, std::size_t, PyObject *);
inline Py_ssize_t PyVectorcall_NARGS(std::size_t nargsf) {
    return static_cast<Py_ssize_t>(nargsf & ~PY_VECTORCALL_ARGUMENTS_OFFSET);
}

inline PyObject *Py_NewRef(PyObject *o) {
    Py_INCREF(o);
    return o;
}
inline PyObject *Py_XNewRef(PyObject *o) {
    Py_XINCREF(o);
    return o;
}
#define Py_IS_TYPE(o, type) (Py_TYPE(o) == (type))
#define Py_SET_TYPE(o, type) (Py_TYPE(o) = (type))
#define Py_SET_REFCNT(o, n) (Py_REFCNT(o) = (n))
#define Py_SET_SIZE(o, n) (Py_SIZE(o) = (n))
#define Py_TRASHCAN_BEGIN(op, dealloc)                                                            \
    {                                                                                             \
        PyObject *quorl_python_trashcan_op = reinterpret_cast<PyObject *>(op);                    \
        Py_TRASHCAN_SAFE_BEGIN(quorl_python_trashcan_op)
#define Py_TRASHCAN_END                                                                           \
    Py_TRASHCAN_SAFE_END(quorl_python_trashcan_op)                                                \
    }
inline unsigned long PyType_GetFlags(PyTypeObject *type) {
    return static_cast<unsigned long>(type->tp_flags);
}
inline PyObject *PyObject_CallNoArgs(PyObject *callable) {
    return PyObject_CallObject(callable, nullptr);
}
inline PyObject *PyObject_CallOneArg(PyObject *callable, PyObject *arg) {
    return PyObject_CallFunctionObjArgs(callable, arg, nullptr);
}
// 2.7's PyDict_GetItem swallows errors of __hash__ and __eq__; this one reports them.
inline PyObject *PyDict_GetItemWithError(PyObject *dict, PyObject *key) {
    long const hash = PyObject_Hash(key);
    if (hash == -1 && PyErr_Occurred())
        return nullptr;
    PyObject *found = PyDict_GetItem(dict, key);
    return found;
}
inline Py_ssize_t PyDict_GET_SIZE(PyObject *dict) {
    return PyDict_Size(dict);
}
// Exception chaining and tracebacks live in the instance's attributes here (not shown by 2.7's
// own traceback printing, but kept for code that reads them). Both setters steal the reference.
inline void PyException_SetTraceback(PyObject *e, PyObject *tb) {
    if (PyObject_SetAttrString(e, "__traceback__", tb) < 0)
        PyErr_Clear();
}
inline PyObject *PyException_GetTraceback(PyObject *e) {
    PyObject *tb = PyObject_GetAttrString(e, "__traceback__");
    if (!tb || tb == Py_None) {
        PyErr_Clear();
        Py_XDECREF(tb);
        return nullptr;
    }
    return tb;
}
inline void PyException_SetContext(PyObject *e, PyObject *context) {
    if (PyObject_SetAttrString(e, "__context__", context ? context : Py_None) < 0)
        PyErr_Clear();
    Py_XDECREF(context);
}
inline void PyException_SetCause(PyObject *e, PyObject *cause) {
    if (PyObject_SetAttrString(e, "__cause__", cause ? cause : Py_None) < 0)
        PyErr_Clear();
    Py_XDECREF(cause);
}
inline int Py_FinalizeEx() {
    Py_Finalize();
    return 0;
}
#define PyDateTime_DELTA_GET_DAYS(o) (reinterpret_cast<PyDateTime_Delta *>(o)->days)
#define PyDateTime_DELTA_GET_SECONDS(o) (reinterpret_cast<PyDateTime_Delta *>(o)->seconds)
#define PyDateTime_DELTA_GET_MICROSECONDS(o)                                                      \
    (reinterpret_cast<PyDateTime_Delta *>(o)->microseconds)
// Paths are str or unicode objects in 2.7 (there is no os.PathLike).
inline PyObject *PyOS_FSPath(PyObject *path) {
    if (PyString_Check(path) || PyUnicode_Check(path))
        return Py_NewRef(path);
    PyErr_Format(PyExc_TypeError, "expected str or unicode, not %.200s", Py_TYPE(path)->tp_name);
    return nullptr;
}
inline char const *quorl_python_fs_encoding() {
    return Py_FileSystemDefaultEncoding ? Py_FileSystemDefaultEncoding : "utf-8";
}
inline PyObject *PyUnicode_EncodeFSDefault(PyObject *u) {
    return PyUnicode_AsEncodedString(u, quorl_python_fs_encoding(), "strict");
}
inline PyObject *PyUnicode_DecodeFSDefaultAndSize(char const *s, Py_ssize_t n) {
    return PyUnicode_Decode(s, n, quorl_python_fs_encoding(), "strict");
}
// Types from a PyType_Spec: only the name, sizes and flags (no slots) are read here.
struct PyType_Slot {
    int slot;
    void *pfunc;
};
struct PyType_Spec {
    char const *name;
    int basicsize;
    int itemsize;
    unsigned int flags;
    PyType_Slot *slots;
};
inline PyObject *PyType_FromSpec(PyType_Spec *description) {
    auto *type = static_cast<PyTypeObject *>(PyMem_Malloc(sizeof(PyTypeObject)));
    if (!type)
        return PyErr_NoMemory();
    std::memset(static_cast<void *>(type), 0, sizeof(PyTypeObject));
    Py_TYPE(type) = &PyType_Type;
    Py_REFCNT(type) = 1;
    type->tp_name = description->name;
    type->tp_basicsize = description->basicsize;
    type->tp_itemsize = description->itemsize;
    type->tp_flags = description->flags;
    type->tp_dealloc = [](PyObject *self) { Py_TYPE(self)->tp_free(self); };
    if (PyType_Ready(type) < 0)
        return nullptr; // the storage stays: a partly readied type may be referred to
    return reinterpret_cast<PyObject *>(type);
}
// Interpreter start-up: the configuration and status of newer Pythons, over 2.7's flags.
struct PyStatus {
    char const *func;
    char const *err_msg;
    int failed;
};
struct PyConfig {
    int isolated;
    int parse_argv;
    int argc;
    char **argv;
};
inline void PyConfig_InitPythonConfig(PyConfig *c) {
    *c = PyConfig{0, 1, 0, nullptr};
}
inline void PyConfig_InitIsolatedConfig(PyConfig *c) {
    *c = PyConfig{1, 0, 0, nullptr};
}
inline PyStatus PyConfig_SetBytesArgv(PyConfig *c, Py_ssize_t argc, char *const *argv) {
    c->argc = static_cast<int>(argc);
    c->argv = const_cast<char **>(argv);
    return PyStatus{nullptr, nullptr, 0};
}
inline void PyConfig_Clear(PyConfig *) {}
inline int PyStatus_Exception(PyStatus const &status) {
    return status.failed;
}
inline PyStatus Py_InitializeFromConfig(PyConfig *c) {
    if (c->isolated) {
        Py_IgnoreEnvironmentFlag = 1;
        Py_NoUserSiteDirectory = 1;
    }
    Py_InitializeEx(1);
    if (!Py_IsInitialized())
        return PyStatus{"Py_InitializeEx", "the interpreter did not start", 1};
    static char empty[] = "";
    static char *no_arguments[] = {empty};
    if (c->argc > 0)
        PySys_SetArgvEx(c->argc, c->argv, 0);
    else
        PySys_SetArgvEx(1, no_arguments, 0);
    return PyStatus{nullptr, nullptr, 0};
}
// 2.7's PySlice_GetIndicesEx takes the slice as a PySliceObject*.
inline int quorl_python_slice_indices(PyObject *slice, Py_ssize_t n, Py_ssize_t *start,
                                      Py_ssize_t *stop, Py_ssize_t *step, Py_ssize_t *length) {
    return PySlice_GetIndicesEx(reinterpret_cast<PySliceObject *>(slice), n, start, stop, step,
                                length);
}
#define PySlice_GetIndicesEx quorl_python_slice_indices
inline PyObject *PyModule_GetNameObject_compat(PyObject *module) {
    char const *name = PyModule_GetName(module);
    return name ? PyString_FromString(name) : nullptr;
}
// The functions of `methods` (up to its terminator) added to `module`, as in newer Pythons.
inline int PyModule_AddFunctions(PyObject *module, PyMethodDef *methods) {
    PyObject *name = PyModule_GetNameObject_compat(module);
    if (!name)
        return -1;
    for (PyMethodDef *m = methods; m->ml_name; ++m) {
        PyObject *f = PyCFunction_NewEx(m, module, name);
        if (!f || PyModule_AddObject(module, m->ml_name, f) < 0) {
            Py_XDECREF(f);
            Py_DECREF(name);
            return -1;
        }
    }
    Py_DECREF(name);
    return 0;
}
inline std::size_t PyLong_AsSize_t(PyObject *o) {
    if (PyInt_Check(o)) {
        long v = PyInt_AS_LONG(o);
        if (v < 0) {
            PyErr_SetString(PyExc_OverflowError, "can't convert negative value to size_t");
            return static_cast<std::size_t>(-1);
        }
        return static_cast<std::size_t>(v);
    }
    return static_cast<std::size_t>(PyLong_AsUnsignedLongLong(o));
}
inline int PyGILState_Check() {
    PyThreadState *mine = PyGILState_GetThisThreadState();
    return mine && mine == _PyThreadState_Current;
}
#ifndef PY_LITTLE_ENDIAN
#define PY_LITTLE_ENDIAN (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#endif
// 2.7's PyBuffer_IsContiguous takes the view as non-const.
inline int quorl_python_buffer_is_contiguous(Py_buffer const *view, char order) {
    return PyBuffer_IsContiguous(const_cast<Py_buffer *>(view), order);
}
#define PyBuffer_IsContiguous quorl_python_buffer_is_contiguous

namespace quorl::python::compat {

// 2.7's finaliser is tp_del: assigning "__del__" to a class (or a base) fills it, as it fills
// tp_finalize in newer versions. It runs the method with the object's count raised to one and
// leaves the count above zero when the method resurrected the object (nonzero here then).
inline bool has_finalizer(PyTypeObject *type) {
    return type->tp_del != nullptr;
}
inline int call_finalizer_from_dealloc(PyObject *self) {
    Py_TYPE(self)->tp_del(self);
    return Py_REFCNT(self) > 0 ? -1 : 0;
}

// The type's __iter__ slot, or null; 2.7 types have one only with Py_TPFLAGS_HAVE_ITER.
inline getiterfunc iter_slot(PyTypeObject *type) {
    return PyType_HasFeature(type, Py_TPFLAGS_HAVE_ITER) ? type->tp_iter : nullptr;
}
inline PyObject *text_intern(char const *s) {
    return PyString_InternFromString(s);
}
inline bool is_interned_text(PyObject *o) {
    return PyString_CheckExact(o) && PyString_CHECK_INTERNED(o) != 0;
}
inline PyObject *text_substring(PyObject *o, Py_ssize_t begin, Py_ssize_t end) {
    return PySequence_GetSlice(o, begin, end);
}
inline bool string_in_place(PyObject *) {
    return true;
}
inline char const *string_data(PyObject *o) {
    return PyString_AS_STRING(o);
}
inline Py_ssize_t string_size(PyObject *o) {
    return PyString_GET_SIZE(o);
}
inline PyObject *string_to_bytes(PyObject *o) {
    return PyObject_Str(o);
}
inline bool negative_int(PyObject *o) {
    if (PyInt_Check(o) && PyInt_AS_LONG(o) < 0) {
        PyErr_SetString(PyExc_OverflowError, "can't convert negative value to unsigned");
        return true;
    }
    return false;
}
inline unsigned long read_unsigned_long(PyObject *o) {
    if (negative_int(o))
        return static_cast<unsigned long>(-1);
    return PyInt_Check(o) ? static_cast<unsigned long>(PyInt_AS_LONG(o))
                          : PyLong_AsUnsignedLong(o);
}
inline long long read_long_long(PyObject *o) {
    return PyInt_Check(o) ? PyInt_AS_LONG(o) : PyLong_AsLongLong(o);
}
inline unsigned long long read_unsigned_long_long(PyObject *o) {
    // A negative int is read as a signed value, which the narrowing to the target refuses.
    if (PyInt_Check(o) && PyInt_AS_LONG(o) < 0) {
        PyErr_SetString(PyExc_OverflowError, "bad numeric conversion: negative overflow");
        return static_cast<unsigned long long>(-1);
    }
    return PyInt_Check(o) ? static_cast<unsigned long long>(PyInt_AS_LONG(o))
                          : PyLong_AsUnsignedLongLong(o);
}
inline double read_int_as_double(PyObject *o) {
    return PyInt_Check(o) ? static_cast<double>(PyInt_AS_LONG(o)) : PyLong_AsDouble(o);
}
inline PyObject *int_from_ssize(Py_ssize_t v) {
    return PyInt_FromSsize_t(v);
}
inline PyObject *int_from_size(std::size_t v) {
    return PyInt_FromSize_t(v);
}
inline Py_ssize_t read_ssize(PyObject *o) {
    return PyInt_AsSsize_t(o);
}
inline PyObject *text_concat(PyObject *a, PyObject *b) {
    return PySequence_Concat(a, b);
}
inline PyObject *text_percent(PyObject *format, PyObject *values) {
    return PyString_Format(format, values);
}
inline PyObject *text_join(PyObject *separator, PyObject *items) {
    return _PyString_Join(separator, items);
}
inline PyObject *text_split(PyObject *text, PyObject *separator) {
    return PyObject_CallMethod(text, const_cast<char *>("split"), const_cast<char *>("O"),
                               separator);
}
// obj[begin:end] through the sequence slice entry when the target has one and both bounds are
// absent or integers (no slice object made), otherwise through a slice object.
inline bool integer_bound(PyObject *bound) {
    return !bound || PyType_HasFeature(Py_TYPE(bound), Py_TPFLAGS_INT_SUBCLASS) ||
           PyType_HasFeature(Py_TYPE(bound), Py_TPFLAGS_LONG_SUBCLASS);
}
inline bool slice_fast_path(PyObject *target, PyObject *begin, PyObject *end) {
    PySequenceMethods *sequence = Py_TYPE(target)->tp_as_sequence;
    return sequence && sequence->sq_slice && integer_bound(begin) && integer_bound(end);
}
inline bool slice_indices(PyObject *begin, PyObject *end, Py_ssize_t *low, Py_ssize_t *high) {
    *low = 0;
    *high = PY_SSIZE_T_MAX;
    return (!begin || _PyEval_SliceIndex(begin, low)) && (!end || _PyEval_SliceIndex(end, high));
}
inline PyObject *get_slice(PyObject *target, PyObject *begin, PyObject *end) {
    if (slice_fast_path(target, begin, end)) {
        Py_ssize_t low, high;
        if (!slice_indices(begin, end, &low, &high))
            return nullptr;
        return PySequence_GetSlice(target, low, high);
    }
    PyObject *s = PySlice_New(begin, end, nullptr);
    if (!s)
        return nullptr;
    PyObject *result = PyObject_GetItem(target, s);
    Py_DECREF(s);
    return result;
}
inline int set_slice(PyObject *target, PyObject *begin, PyObject *end, PyObject *value) {
    if (slice_fast_path(target, begin, end)) {
        Py_ssize_t low, high;
        if (!slice_indices(begin, end, &low, &high))
            return -1;
        return value ? PySequence_SetSlice(target, low, high, value)
                     : PySequence_DelSlice(target, low, high);
    }
    PyObject *s = PySlice_New(begin, end, nullptr);
    if (!s)
        return -1;
    int const status = value ? PyObject_SetItem(target, s, value) : PyObject_DelItem(target, s);
    Py_DECREF(s);
    return status;
}
// Found through a class, a function is an unbound method of that class; through an instance,
// a bound method.
inline PyObject *bind_function(PyObject *function, PyObject *obj, PyObject *type) {
    return PyMethod_New(function, obj == Py_None ? nullptr : obj, type);
}
// int objects (bool among them), not long objects.
inline bool bool_source_check(PyObject *o) {
    return PyInt_Check(o);
}
// 2.7's PyErr_NewException takes the name as char*.
inline PyObject *new_exception(char const *name, PyObject *base, PyObject *dict) {
    return PyErr_NewException(const_cast<char *>(name), base, dict);
}
// 2.7's generic deallocation releases a subclass instance's type itself.
constexpr bool base_dealloc_releases_subclass = false;
inline Py_ssize_t unicode_length(PyObject *o) {
    return PyUnicode_GET_SIZE(o);
}
inline Py_ssize_t unicode_as_wide(PyObject *o, wchar_t *buffer, Py_ssize_t n) {
    return PyUnicode_AsWideChar(reinterpret_cast<PyUnicodeObject *>(o), buffer, n);
}
inline long single_code_point(PyObject *o) {
    if (!PyUnicode_Check(o) || PyUnicode_GET_SIZE(o) != 1)
        return -1;
    return static_cast<long>(PyUnicode_AS_UNICODE(o)[0]);
}
// The exception's __notes__ list, created when absent, with `note` appended (Python 2 shows no
// notes; code reading __notes__ sees them). 0 on success, -1 with an error set.
inline int add_note(PyObject *exception, PyObject *note) noexcept {
    PyObject *notes = PyObject_GetAttrString(exception, "__notes__");
    if (!notes) {
        PyErr_Clear();
        notes = PyList_New(0);
        if (!notes || PyObject_SetAttrString(exception, "__notes__", notes) < 0) {
            Py_XDECREF(notes);
            return -1;
        }
    }
    int const result = PyList_Check(notes) ? PyList_Append(notes, note) : -1;
    if (result < 0 && !PyErr_Occurred())
        PyErr_SetString(PyExc_TypeError, "Cannot add note: __notes__ is not a list");
    Py_DECREF(notes);
    return result;
}
// The enumeration value layout: a fixed-size int object followed by the name.
constexpr std::size_t int_header_size = sizeof(PyIntObject);
inline std::size_t int_digits_end(PyObject *) {
    return sizeof(PyIntObject);
}

inline Py_ssize_t text_length(PyObject *o) {
    return PyString_GET_SIZE(o);
}

inline bool int_check(PyObject *o) {
    return PyInt_Check(o) || PyLong_Check(o);
}
inline bool has_bool_slot(PyNumberMethods const *number) {
    return number && number->nb_nonzero;
}

// exec_file on a directory: Python 2's file object refuses to open one, which exec_file reports
// as a file it cannot open ("NAME : no such file").
inline constexpr bool directory_is_no_such_file = true;

// Division: "/" on objects is the classic division of Python 2.
inline PyObject *number_divide(PyObject *a, PyObject *b) {
    return PyNumber_Divide(a, b);
}
inline PyObject *number_inplace_divide(PyObject *a, PyObject *b) {
    return PyNumber_InPlaceDivide(a, b);
}

inline char const *module_name(char const *name) {
    return name;
}
inline void const *module_identity(char const *name) {
    return name;
}
// A new reference to the module `name` with no functions and no docstring, or null.
inline PyObject *create_module(char const *name) {
    static PyMethodDef initial_methods[] = {{nullptr, nullptr, 0, nullptr}};
    PyObject *module = Py_InitModule4(name, initial_methods, nullptr, nullptr, 1013);
    Py_XINCREF(module);
    return module;
}
// A module whose initialisation failed leaves the interpreter's module dictionary, where 2.7's
// import would otherwise find it, half made, on the next import (the pending error stays).
inline void discard_module(char const *name, PyObject *module) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *modules = PyImport_GetModuleDict();
    if (PyDict_GetItemString(modules, name) == module && PyDict_DelItemString(modules, name) < 0)
        PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    Py_DECREF(module);
}
// The import function returns nothing; detail::init_module returns the module borrowed.
inline PyObject *module_result(PyObject *module) {
    Py_XDECREF(module); // sys.modules holds it
    return module;
}

// The dictionary of an old-style class (its cl_dict, borrowed), or null for anything else.
inline PyObject *classic_class_dict(PyObject *o) {
    return PyClass_Check(o) ? reinterpret_cast<PyClassObject *>(o)->cl_dict : nullptr;
}

// Binding a function to an instance: a bound method of the instance's class.
inline PyObject *method_new(PyObject *func, PyObject *self) {
    return PyMethod_New(func, self, reinterpret_cast<PyObject *>(Py_TYPE(self)));
}

inline PyObject *type_lookup(PyTypeObject *type, PyObject *key) {
    return _PyType_Lookup(type, key);
}

inline Py_ssize_t fixed_instance_dict_offset(PyTypeObject *type) {
    return type->tp_dictoffset > 0 ? type->tp_dictoffset : 0;
}

inline PyObject **instance_dict_slot(PyObject *o) {
    if (Py_ssize_t const offset = fixed_instance_dict_offset(Py_TYPE(o)))
        return reinterpret_cast<PyObject **>(reinterpret_cast<char *>(o) + offset);
    return _PyObject_GetDictPtr(o);
}

// Python's property object (2.7 has no name field).
struct property_layout {
    PyObject_HEAD PyObject *fget;
    PyObject *fset;
    PyObject *fdel;
    PyObject *doc;
    int getter_doc;
};

// 2.7 objects have no default __getstate__.
inline bool is_default_getstate(PyObject *) {
    return false;
}

inline PyObject *weakref_first(PyObject *list_head) {
    return list_head;
}
inline PyObject *weakref_next(PyObject *ref) {
    return reinterpret_cast<PyObject *>(reinterpret_cast<PyWeakReference *>(ref)->wr_next);
}
inline PyObject *weakref_callback(PyObject *ref) {
    return reinterpret_cast<PyWeakReference *>(ref)->wr_callback;
}
// The referent (borrowed), or None once it died, as PyWeakref_GET_OBJECT gives it.
inline PyObject *weakref_referent(PyObject *ref) {
    PyObject *o = reinterpret_cast<PyWeakReference *>(ref)->wr_object;
    return Py_REFCNT(o) > 0 ? o : Py_None;
}
inline bool weakref_is_dead(PyObject *ref) {
    return weakref_referent(ref) == Py_None;
}

// 2.7's buffer table starts with the old buffer protocol's four entries; the new protocol's two
// are used only by types that carry Py_TPFLAGS_HAVE_NEWBUFFER.
constexpr PyBufferProcs buffer_procs(getbufferproc get, releasebufferproc release) {
    return PyBufferProcs{nullptr, nullptr, nullptr, nullptr, get, release};
}
inline constexpr unsigned long buffer_type_flag = Py_TPFLAGS_HAVE_NEWBUFFER;
inline bool set_buffer_slots(PyTypeObject *type, getbufferproc get, releasebufferproc release) {
    auto *heap = reinterpret_cast<PyHeapTypeObject *>(type);
    heap->as_buffer.bf_getbuffer = get;
    heap->as_buffer.bf_releasebuffer = release;
    type->tp_as_buffer = &heap->as_buffer;
    type->tp_flags |= Py_TPFLAGS_HAVE_NEWBUFFER;
    return true;
}

// The thread state that holds the GIL, or null; and whether the calling thread holds it.
inline PyThreadState *current_thread_state() noexcept {
    return _PyThreadState_Current;
}
inline bool thread_holds_gil() noexcept {
    return current_thread_state() != nullptr && PyGILState_Check();
}

// The runtime makes the only vector calls here (no interpreter calls the entry), with str names.
inline int check_vector_keywords(PyObject *) noexcept {
    return 0;
}

inline unsigned int type_version_tag(PyTypeObject *type) {
    return PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG) ? type->tp_version_tag : 0;
}

// Class objects have no vectorcall entry in 2.7: their calls take the generic type call.
inline void set_type_vectorcall(PyTypeObject *, vectorcallfunc) {}

// The object's header does not reference its type in 2.7: the reference the generic allocation
// takes on a heap type is taken here.
inline PyObject *new_untracked_gc_object(PyTypeObject *type, Py_ssize_t nitems) {
    PyObject *o = reinterpret_cast<PyObject *>(_PyObject_GC_NewVar(type, nitems));
    if (o && PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE))
        Py_INCREF(type);
    return o;
}

// The pending exception as one normalised exception object, cleared from the indicator; 2.7
// exceptions do not carry their traceback, so it travels in the instance's "__traceback__".
inline PyObject *take_raised_exception() noexcept {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
        return nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (!value)
        value = Py_NewRef(Py_None);
    if (traceback && PyObject_SetAttrString(value, "__traceback__", traceback) < 0)
        PyErr_Clear();
    Py_XDECREF(traceback);
    Py_DECREF(type);
    return value;
}
// Null clears the indicator.
inline void restore_raised_exception(PyObject *exception) noexcept {
    if (!exception) {
        PyErr_Restore(nullptr, nullptr, nullptr);
        return;
    }
    PyObject *type = PyExceptionInstance_Check(exception)
                         ? PyExceptionInstance_Class(exception)
                         : reinterpret_cast<PyObject *>(Py_TYPE(exception));
    Py_INCREF(type);
    PyObject *traceback = nullptr;
    if (PyObject_HasAttrString(exception, "__traceback__")) {
        traceback = PyObject_GetAttrString(exception, "__traceback__");
        if (traceback == Py_None || !traceback ||
            PyObject_DelAttrString(exception, "__traceback__") < 0) {
            Py_CLEAR(traceback);
            PyErr_Clear();
        }
    }
    PyErr_Restore(type, exception, traceback);
}

// No object is immortal in 2.7: every reference count moves.
inline bool is_immortal(PyObject *) noexcept {
    return false;
}
inline bool is_sole_reference(PyObject *o) noexcept {
    return Py_REFCNT(o) == 1;
}

// The main interpreter is the one created first, the last in the interpreters' list.
inline bool in_main_interpreter() {
    PyInterpreterState *main = PyInterpreterState_Head();
    while (PyInterpreterState_Next(main))
        main = PyInterpreterState_Next(main);
    return PyThreadState_Get()->interp == main;
}

// The interpreter's dictionary for extension state: 2.7 has none of its own, so a dictionary
// kept in the sys module's namespace under a key no attribute access reaches (borrowed).
inline PyObject *interpreter_dict() {
    static char const key[] = "quorl.python state";
    PyObject *sysdict = PyThreadState_Get()->interp->sysdict;
    if (!sysdict)
        return nullptr;
    PyObject *found = PyDict_GetItemString(sysdict, key);
    if (found)
        return found;
    PyObject *made = PyDict_New();
    if (!made)
        return nullptr;
    int const status = PyDict_SetItemString(sysdict, key, made);
    Py_DECREF(made);
    return status < 0 ? nullptr : made;
}

} // namespace quorl::python::compat

// The method `name` of args[0] called with the rest of the arguments (no keywords here).
inline PyObject *PyObject_VectorcallMethod(PyObject *name, PyObject *const *args,
                                           std::size_t nargsf, PyObject *) {
    PyObject *method = PyObject_GetAttr(args[0], name);
    if (!method)
        return nullptr;
    PyObject *result =
        quorl::python::compat::vectorcall(method, args + 1, PyVectorcall_NARGS(nargsf) - 1);
    Py_DECREF(method);
    return result;
}

namespace quorl::python::compat {
// A static type readied again in a new interpreter lifetime: 2.7 appends each readying's entry to
// the base's subclass list and never replaces one, so no stale entry is freed (see the Python 3
// version).
inline int keep_stale_subclass_entry(PyTypeObject *, PyTypeObject *) noexcept {
    return 0;
}

// The dictionary of a type: a new reference.
inline PyObject *type_dict(PyTypeObject *type) noexcept {
    Py_XINCREF(type->tp_dict);
    return type->tp_dict;
}
} // namespace quorl::python::compat

#endif // PY_MAJOR_VERSION == 2
