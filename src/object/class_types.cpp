// The class metatype, the instance type with its holder chain, and the static-property type.
#include "python_compat.hpp"

#include "function_internal.hpp" // first: the function header reads python::detail unqualified

#include <quorl/python/object/class_types.hpp>
#include <quorl/python/object/find_instance.hpp>
#include <quorl/python/object/identity.hpp>
#include <quorl/python/object/instance.hpp>
#include <quorl/python/object/make_instance.hpp>

#include "capi.hpp"
#include "class_internal.hpp"
#include "interpreter_lifetime.hpp"
#include "life_support_internal.hpp"
#include "live_objects.hpp"

#include <structmember.h>

#include <cstdint>
#include <new>

namespace quorl::python {

namespace objects {
namespace {

using instance_object = instance<>;

instance_object *as_instance(PyObject *self) noexcept {
    return reinterpret_cast<instance_object *>(self);
}

// ---------------------------------------------------------------------------------------------
// Static properties

using property_object = compat::property_layout;

int static_property_init(PyObject *self, PyObject *args, PyObject *kwds) {
    PyObject *fget = nullptr, *fset = nullptr, *fdel = nullptr, *doc = nullptr;
    static char const *keywords[] = {"fget", "fset", "fdel", "doc", nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|OOOO:property", const_cast<char **>(keywords),
                                     &fget, &fset, &fdel, &doc))
        return -1;
    auto absent_if_none = [](PyObject *f) { return f == Py_None ? nullptr : f; };
    fget = absent_if_none(fget);
    fset = absent_if_none(fset);
    fdel = absent_if_none(fdel);
    auto *p = reinterpret_cast<property_object *>(self);
    // __init__ may run again on a live property: the earlier values are released, not leaked.
    Py_XINCREF(fget);
    Py_XINCREF(fset);
    Py_XINCREF(fdel);
    Py_XINCREF(doc);
    Py_XSETREF(p->fget, fget);
    Py_XSETREF(p->fset, fset);
    Py_XSETREF(p->fdel, fdel);
    Py_XSETREF(p->doc, doc);
    p->getter_doc = 0;
    return 0;
}

// The value is the same through the class and through every instance: both are ignored.
PyObject *static_property_get(PyObject *self, PyObject *, PyObject *) {
    auto *p = reinterpret_cast<property_object *>(self);
    if (!p->fget) {
        PyErr_SetString(PyExc_AttributeError, "unreadable attribute");
        return nullptr;
    }
    return PyObject_CallNoArgs(p->fget);
}

// The target is not passed to the setter or deleter.
int static_property_set(PyObject *self, PyObject *, PyObject *value) {
    auto *p = reinterpret_cast<property_object *>(self);
    PyObject *func = value ? p->fset : p->fdel;
    if (!func) {
        PyErr_SetString(PyExc_AttributeError,
                        value ? "can't set attribute" : "can't delete attribute");
        return -1;
    }
    PyObject *result = value ? PyObject_CallOneArg(func, value) : PyObject_CallNoArgs(func);
    if (!result)
        return -1;
    Py_DECREF(result);
    return 0;
}

// The docstring member, as the property type has it. Without it here, PyType_Ready would put the
// type's own (absent) docstring under "__doc__" in this type's dictionary, which would hide the
// inherited member and make every static property's docstring read as None.
PyMemberDef static_property_members[] = {
    {const_cast<char *>("__doc__"), T_OBJECT, offsetof(property_object, doc), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

PyTypeObject make_static_data_object() noexcept {
    PyTypeObject t = detail::static_type("Quorl.Python.StaticProperty");
    t.tp_basicsize = sizeof(property_object);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_init = static_property_init;
    t.tp_descr_get = static_property_get;
    t.tp_descr_set = static_property_set;
    t.tp_members = static_property_members;
    return t;
}

PyTypeObject static_data_object = make_static_data_object();

// ---------------------------------------------------------------------------------------------
// The class metatype

// Assigning or deleting a class attribute that names a static property (found anywhere along the
// method resolution order) runs the property's setter or deleter instead of rebinding the name.
int class_setattro(PyObject *cls, PyObject *name, PyObject *value) {
    if (compat::text_check(name)) { // the built-in hook reports other names
        PyObject *found =
            compat::type_lookup(reinterpret_cast<PyTypeObject *>(cls), name); // borrowed
        if (found) {
            PyObject *property_type = static_data();
            if (!property_type)
                return -1;
            int is_static = PyObject_IsInstance(found, property_type);
            if (is_static < 0)
                return -1;
            if (is_static)
                return Py_TYPE(found)->tp_descr_set(found, cls, value);
        }
    }
    return PyType_Type.tp_setattro(cls, name, value);
}

// Class objects made at run time are collected; the static instance type (whose type is the
// metatype) has no collector header and must never be treated as a collectable object.
int class_is_gc(PyObject *type) {
    return PyType_HasFeature(reinterpret_cast<PyTypeObject *>(type), Py_TPFLAGS_HEAPTYPE);
}

extern PyTypeObject class_type_object;

// Whether one of `bases` (a tuple) has the instance layout, which cannot take slots.
bool has_instance_base(PyObject *bases) noexcept {
    if (!bases || !PyTuple_Check(bases))
        return false;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(bases); i < n; ++i) {
        PyObject *base = PyTuple_GET_ITEM(bases, i);
        if (PyType_Check(base) &&
            PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(base), &class_type_object))
            return true;
    }
    return false;
}

// A new reference released on scope exit (these slots run as C callbacks: nothing may throw).
struct new_reference {
    explicit new_reference(PyObject *object) noexcept : object(object) {}
    new_reference(new_reference const &) = delete;
    new_reference &operator=(new_reference const &) = delete;
    ~new_reference() { Py_XDECREF(object); }
    PyObject *object;
};

// Whether the str `name` is `special`; -1 with the error set.
int is_named(PyObject *name, char const *special) {
    new_reference text(compat::text_from_string(special));
    return text.object ? PyObject_RichCompareBool(name, text.object, Py_EQ) : -1;
}

// Checks the names of __slots__ as the interpreter does: strings that clash with no class
// attribute. 0, or -1 with the error set.
int check_slot_names(PyObject *namespace_, PyObject *slot_names) {
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(slot_names); i < n; ++i) {
        PyObject *name = PyTuple_GET_ITEM(slot_names, i);
        if (!compat::text_check(name)) {
            PyErr_Format(PyExc_TypeError, "__slots__ items must be strings, not '%.200s'",
                         Py_TYPE(name)->tp_name);
            return -1;
        }
        int const dict_slot = is_named(name, "__dict__");
        int const weak_slot = dict_slot < 0 ? -1 : is_named(name, "__weakref__");
        if (weak_slot < 0)
            return -1;
        if (dict_slot || weak_slot)
            continue;
        int const clash = PyDict_Contains(namespace_, name);
        if (clash < 0)
            return -1;
        if (clash) {
            compat::raise_format(PyExc_ValueError, "%R in __slots__ conflicts with class variable",
                                 name);
            return -1;
        }
    }
    return 0;
}

// Python subclasses may declare __slots__ (classes below other bases keep the interpreter's
// slots). Instances of wrapped classes keep their C++ object in
// room whose size is only known per class, after the fixed part, where the interpreter's own
// slots cannot follow; and every instance has a dictionary and weak references already. So the
// declared names are checked as the interpreter checks them and the class is made with empty
// slots: the names are ordinary attributes, kept in the instance's dictionary. `__slots__` on the
// class stays what was declared.
PyObject *class_new(PyTypeObject *meta, PyObject *args, PyObject *keywords) {
    PyObject *const namespace_ = PyTuple_GET_SIZE(args) == 3 ? PyTuple_GET_ITEM(args, 2) : nullptr;
    PyObject *const found =
        namespace_ && PyDict_Check(namespace_) && has_instance_base(PyTuple_GET_ITEM(args, 1))
            ? PyDict_GetItemString(namespace_, "__slots__")
            : nullptr; // borrowed
    if (!found)
        return PyType_Type.tp_new(meta, args, keywords);
    new_reference declared(Py_NewRef(found)); // comparing names may run code that drops it
    new_reference slot_names(compat::text_check(found) ? PyTuple_Pack(1, found)
                                                       : PySequence_Tuple(found));
    if (!slot_names.object || check_slot_names(namespace_, slot_names.object) < 0)
        return nullptr;
    new_reference plain_namespace(PyDict_Copy(namespace_));
    new_reference no_slots(PyTuple_New(0));
    if (!plain_namespace.object || !no_slots.object ||
        PyDict_SetItemString(plain_namespace.object, "__slots__", no_slots.object) < 0)
        return nullptr;
    new_reference plain_args(PyTuple_Pack(3, PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1),
                                          plain_namespace.object));
    if (!plain_args.object)
        return nullptr;
    PyObject *cls = PyType_Type.tp_new(meta, plain_args.object, keywords);
    if (!cls)
        return nullptr;
    PyTypeObject *const type = reinterpret_cast<PyTypeObject *>(cls);
    if (PyDict_SetItemString(type->tp_dict, "__slots__", declared.object) < 0) {
        Py_DECREF(cls);
        return nullptr;
    }
    PyType_Modified(type);
    return cls;
}

PyTypeObject make_class_metatype_object() noexcept {
    PyTypeObject t = detail::static_type("Quorl.Python.class");
    // The size of the built-in type object (PyType_Type.tp_basicsize).
    t.tp_basicsize = sizeof(PyHeapTypeObject);
    // The built-in type's item size: classes made through the metatype with non-empty __slots__
    // need room for their member descriptors after the type object.
    t.tp_itemsize = sizeof(PyMemberDef);
    t.tp_setattro = class_setattro;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_is_gc = class_is_gc;
    t.tp_new = class_new;
    return t;
}

PyTypeObject class_metatype_object = make_class_metatype_object();

// ---------------------------------------------------------------------------------------------
// The instance type

// "__instance_size__" from the class's own dictionary; a value that is no integer or none that
// fits (TypeError, OverflowError) means no storage. -1 with the error set when finding or
// reading it failed otherwise: out of memory, or Python code run by the lookup (a key's __eq__)
// that raised.
Py_ssize_t instance_size_attribute(PyTypeObject *type) {
    // The key is made once per interpreter lifetime: creating and hashing a new string on every
    // instance creation cost more than the rest of the allocation.
    static detail::lifetime_name instance_size_name("__instance_size__");
    PyObject *const key = instance_size_name.get();
    if (!key)
        return -1;
    if (!type->tp_dict)
        return 0;
    PyObject *v = PyDict_GetItemWithError(type->tp_dict, key); // borrowed
    if (!v)
        return PyErr_Occurred() ? -1 : 0;
    Py_ssize_t const size = compat::read_ssize(v);
    if (size == -1 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError) &&
            !PyErr_ExceptionMatches(PyExc_OverflowError))
            return -1;
        PyErr_Clear();
        return 0;
    }
    return size < 0 ? 0 : size;
}

// What creating an object of a class needs to know about it, read once per class and version
// tag: a valid tag stands for one state of the class's attributes and those of its bases
// (assigning "__instance_size__", "__init__" or "__new__" anywhere along them gives the class a
// new one), so a hit is what the lookups would find. Classes without a valid tag are read every
// time. Only touched with the interpreter lock held.
struct class_entry {
    PyTypeObject *type;
    unsigned int version;
    Py_ssize_t size; // the storage to reserve in each object
    // "__init__" (borrowed: the class keeps it while the tag is unchanged) when a call of the
    // class may create and initialise its objects directly: a library function object, creation
    // by the instance type, and the class metatype itself as the class's type (which no
    // assignment can change: the metatype is not a heap type). Null otherwise.
    PyObject *direct_init;
};
class_entry class_cache[64];

PyObject *instance_new(PyTypeObject *type, PyObject *, PyObject *);

// Out of line: the lookups are the slow path of every class call.
QUORL_PYTHON_NOINLINE class_entry read_class(PyTypeObject *type, unsigned int version) {
    class_entry e{type, version, instance_size_attribute(type), nullptr};
    if (e.size < 0)
        return e; // the error is pending
    static detail::lifetime_name init_text("__init__");
    PyObject *const init_name = init_text.get();
    if (!init_name)
        e.size = -1;
    else if (type->tp_new == instance_new && Py_TYPE(type) == &class_metatype_object) {
        PyObject *init = compat::type_lookup(type, init_name); // borrowed
        if (init && is_function(init))
            e.direct_init = init;
    }
    return e;
}

// The entry for `type`, valid for this call only (the next lookup may replace it). Its size is -1
// with the error set when the class could not be read; such an entry is not kept.
class_entry const &class_state(PyTypeObject *type) {
    static class_entry uncached;
    unsigned int const version = compat::type_version_tag(type);
    if (version == 0) {
        uncached = read_class(type, 0);
        return uncached;
    }
    class_entry &entry = class_cache[(reinterpret_cast<std::uintptr_t>(type) >> 6) % 64];
    if (entry.type != type || entry.version != version) {
        class_entry const read = read_class(type, version);
        if (read.size < 0) {
            uncached = read;
            return uncached;
        }
        entry = read;
    }
    return entry;
}

// -1 with the error set when it cannot be told.
Py_ssize_t requested_instance_size(PyTypeObject *type) {
    return class_state(type).size;
}

// A new, tracked object of `type` with `size` bytes of free storage and nothing held. The
// generic allocation is replaced by one that leaves the storage as it is (it is raw memory until
// a holder is built in it) and only clears the fixed part; an allocation slot of the class's own
// is used as it is.
PyObject *allocate_instance(PyTypeObject *type, Py_ssize_t size) {
    // Sizes no allocation can satisfy would overflow the size computations below and in the
    // interpreter's allocator.
    if (size > PY_SSIZE_T_MAX / 2)
        return PyErr_NoMemory();
    PyObject *result;
    if (type->tp_alloc == PyType_GenericAlloc) {
        result = compat::new_untracked_gc_object(type, size);
        if (!result)
            return nullptr;
        instance_object *inst = as_instance(result);
        inst->instance_dict = nullptr;
        inst->weak_list = nullptr;
        inst->holders = nullptr;
        Py_SET_SIZE(result, -static_cast<Py_ssize_t>(storage_offset + size));
        PyObject_GC_Track(result);
        return result;
    }
    result = type->tp_alloc(type, size);
    if (!result)
        return nullptr;
    Py_SET_SIZE(result, -static_cast<Py_ssize_t>(storage_offset + size));
    return result;
}

PyObject *instance_new(PyTypeObject *type, PyObject *, PyObject *) {
    Py_ssize_t const size = requested_instance_size(type);
    return size < 0 ? nullptr : allocate_instance(type, size);
}

// Held C++ objects go first (newest first), then weak references (their callbacks see the C++
// objects gone), then the dictionary.
//
// Deallocation often runs while an exception is propagating (a frame's locals die as it unwinds),
// and a held object's destructor may call into Python: the pending exception is set aside while
// the holders go and restored afterwards. A destructor cannot raise, so an error it leaves
// pending has no caller to reach: it goes to the unraisable hook, never into the next call.
//
// While the holders go the instance is alive again, as CPython makes an object alive while its
// finalizer runs: a destructor that takes a reference to it and lets it go (a bound method made
// for an attribute lookup, a weak reference followed by a callback) must not start a second
// deallocation under this one. A reference that is kept resurrects the instance: it stays, with
// no C++ object, until its last reference goes again.
//
// The instance is no longer tracked by the collector.
void destroy_instance(PyObject *self) {
    instance_object *inst = as_instance(self);
    instance_holder *holder = inst->holders;
    inst->holders = nullptr;
    if (holder) {
        Py_SET_REFCNT(self, 1);
        PyObject *const pending = PyErr_Occurred() ? compat::take_raised_exception() : nullptr;
        while (holder) {
            instance_holder *next = holder->next();
            void *memory =
                dynamic_cast<void *>(holder); // the most-derived object: where memory starts
            holder->~instance_holder();
            instance_holder::deallocate(self, memory);
            detail::live_objects::destroyed(detail::live_objects::kind::instance);
            if (PyErr_Occurred())
                PyErr_WriteUnraisable(reinterpret_cast<PyObject *>(Py_TYPE(self)));
            holder = next;
        }
        if (pending)
            compat::restore_raised_exception(pending);
        // Not Py_DECREF: reaching zero must not deallocate again.
        Py_SET_REFCNT(self, Py_REFCNT(self) - 1);
        if (Py_REFCNT(self) > 0) {
            // Resurrected. The deallocation of a heap type's instance releases the instance's
            // reference to its type once this function returns; the living instance keeps it.
            if (PyType_GetFlags(Py_TYPE(self)) & Py_TPFLAGS_HEAPTYPE)
                Py_INCREF(Py_TYPE(self));
            PyObject_GC_Track(self);
            return;
        }
    }
    if (inst->weak_list)
        PyObject_ClearWeakRefs(self);
    Py_CLEAR(inst->instance_dict);
    Py_TYPE(self)->tp_free(self);
}

void instance_dealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    destroy_instance(self);
}

// The collector sees the dictionary, so an instance that refers to itself through its attributes
// is collected. Held C++ objects are opaque to it. The weak references of the instance's
// life-support links are shown too: the link holds their one reference on the instance's behalf
// (it is released when the instance dies), so a patient that refers back to its nurse is
// collected with it.
int instance_traverse(PyObject *self, visitproc visit, void *arg) {
    instance_object *inst = as_instance(self);
    Py_VISIT(inst->instance_dict);
    for (PyObject *ref = compat::weakref_first(inst->weak_list); ref;
         ref = compat::weakref_next(ref)) {
        if (is_life_support_link(ref))
            Py_VISIT(ref);
    }
    return 0;
}

int instance_clear(PyObject *self) {
    Py_CLEAR(as_instance(self)->instance_dict);
    return 0;
}

PyObject *instance_get_dict(PyObject *self, void *) {
    instance_object *inst = as_instance(self);
    if (!inst->instance_dict) {
        inst->instance_dict = PyDict_New();
        if (!inst->instance_dict)
            return nullptr;
    }
    Py_INCREF(inst->instance_dict);
    return inst->instance_dict;
}

// Attribute lookup needs a real dictionary, so other values are refused as Python refuses them
// for its own objects. Deleting drops the dictionary; the next need creates an empty one.
int instance_set_dict(PyObject *self, PyObject *value, void *) {
    if (value && !PyDict_Check(value)) {
        PyErr_Format(PyExc_TypeError, "__dict__ must be set to a dictionary, not a '%.200s'",
                     Py_TYPE(value)->tp_name);
        return -1;
    }
    Py_XINCREF(value);
    Py_XSETREF(as_instance(self)->instance_dict, value);
    return 0;
}

// The size field is the storage record, not an item count, so the default __sizeof__ would be
// wrong (and negative). This one counts the fixed part and the reserved storage.
PyObject *instance_sizeof(PyObject *self, PyObject *) {
    Py_ssize_t const record = Py_SIZE(self);
    if (record < 0)
        return compat::int_from_ssize(-record);
    Py_ssize_t const requested = requested_instance_size(Py_TYPE(self));
    return requested < 0
               ? nullptr
               : compat::int_from_ssize(static_cast<Py_ssize_t>(storage_offset) + requested);
}

PyMemberDef instance_members[] = {
    // Read-only: the list head is Python's to maintain, and replacing it would corrupt it.
    {const_cast<char *>("__weakref__"), T_OBJECT, offsetof(instance_object, weak_list), READONLY,
     nullptr},
    {nullptr, 0, 0, 0, nullptr}};

PyGetSetDef instance_getset[] = {
    {const_cast<char *>("__dict__"), instance_get_dict, instance_set_dict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMethodDef instance_methods[] = {{"__sizeof__", instance_sizeof, METH_NOARGS, nullptr},
                                  {nullptr, nullptr, 0, nullptr}};

PyTypeObject make_class_type_object() noexcept {
    PyTypeObject t = detail::static_type("Quorl.Python.instance");
    t.tp_basicsize = storage_offset;
    t.tp_itemsize = 1;
    t.tp_dealloc = instance_dealloc;
    // Collected like any Python object with a dictionary (see instance_traverse).
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = instance_traverse;
    t.tp_clear = instance_clear;
    t.tp_dictoffset = offsetof(instance_object, instance_dict);
    t.tp_weaklistoffset = offsetof(instance_object, weak_list);
    t.tp_members = instance_members;
    t.tp_getset = instance_getset;
    t.tp_methods = instance_methods;
    t.tp_alloc = PyType_GenericAlloc;
    t.tp_new = instance_new;
    t.tp_free = PyObject_GC_Del;
    return t;
}

PyTypeObject class_type_object = make_class_type_object();

// ---------------------------------------------------------------------------------------------
// Calling a class

// The generic type call, for everything the direct path below does not cover. Out of line, as
// is the copying call below: the direct path stays a small function.
QUORL_PYTHON_NOINLINE PyObject *generic_class_call(PyObject *cls, PyObject *const *argv,
                                                   std::size_t nargsf, PyObject *kwnames) {
    Py_ssize_t const nargs = PyVectorcall_NARGS(nargsf);
    handle<> args(allow_null(PyTuple_New(nargs)));
    if (!args)
        return nullptr;
    for (Py_ssize_t i = 0; i < nargs; ++i)
        PyTuple_SET_ITEM(args.get(), i, Py_NewRef(argv[i]));
    handle<> keywords;
    if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
        keywords = handle<>(allow_null(PyDict_New()));
        if (!keywords)
            return nullptr;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i) {
            if (PyDict_SetItem(keywords.get(), PyTuple_GET_ITEM(kwnames, i), argv[nargs + i]) < 0)
                return nullptr;
        }
    }
    return PyType_Type.tp_call(cls, args.get(), keywords.get());
}

// Calls the function object `init` with `self` before the arguments in a new array.
QUORL_PYTHON_NOINLINE PyObject *call_with_self_copied(PyObject *init, PyObject *self,
                                                      PyObject *const *argv, std::size_t nargs,
                                                      PyObject *kwnames) {
    auto *const init_entry = &function_vectorcall;
    std::size_t const total =
        nargs + (kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0);
    PyObject *local[8];
    PyObject **array = local;
    if (total + 1 > sizeof(local) / sizeof(local[0])) {
        array = static_cast<PyObject **>(PyMem_Malloc((total + 1) * sizeof(PyObject *)));
        if (!array)
            return PyErr_NoMemory();
    }
    array[0] = self;
    for (std::size_t i = 0; i < total; ++i)
        array[i + 1] = argv[i];
    PyObject *result = init_entry(init, array, nargs + 1, kwnames);
    if (array != local)
        PyMem_Free(array);
    return result;
}

// Calls the function object `init` with `self` before the arguments, reusing the slot in front
// of them when the caller lent it.
PyObject *call_with_self(PyObject *init, PyObject *self, PyObject *const *argv, std::size_t nargsf,
                         PyObject *kwnames) {
    std::size_t const nargs = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
    if (!(nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET))
        return call_with_self_copied(init, self, argv, nargs, kwnames);
    PyObject **slot = const_cast<PyObject **>(argv) - 1;
    PyObject *const lent = *slot;
    *slot = self;
    PyObject *result = function_vectorcall(init, slot, nargs + 1, kwnames);
    *slot = lent;
    return result;
}

// The call of a wrapped class whose "__init__" is one of the library's function objects: the
// instance is created and initialised as the generic type call would (object creation, then
// "__init__" with the instance and the arguments, whose result must be None), without the
// argument tuple, the keyword dictionary and the bound initialisation slot in between. Anything
// else (another "__init__" or "__new__", a derived metatype) takes the generic call.
PyObject *class_vectorcall(PyObject *callable, PyObject *const *argv, std::size_t nargsf,
                           PyObject *kwnames) {
    auto *cls = reinterpret_cast<PyTypeObject *>(callable);
    class_entry const &state = class_state(cls);
    if (state.size < 0)
        return nullptr;
    PyObject *const init = state.direct_init; // borrowed
    if (!init)
        return generic_class_call(callable, argv, nargsf, kwnames);
    // Held from here: a collection the allocation starts may run code that rebinds "__init__".
    Py_INCREF(init);
    PyObject *self = allocate_instance(cls, state.size);
    if (!self) {
        Py_DECREF(init);
        return nullptr;
    }
    PyObject *result = call_with_self(init, self, argv, nargsf, kwnames);
    Py_DECREF(init);
    if (result != Py_None) {
        if (result) {
            PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'",
                         Py_TYPE(result)->tp_name);
            Py_DECREF(result);
        }
        Py_DECREF(self);
        return nullptr;
    }
    Py_DECREF(result);
    return self;
}

bool is_class_metatype(PyTypeObject *meta) noexcept {
    return meta == &class_metatype_object || PyType_IsSubtype(meta, &class_metatype_object);
}

} // namespace

handle<PyTypeObject> class_metatype() {
    if (!detail::ready_static_type(class_metatype_object, &PyType_Type, &PyType_Type))
        return handle<PyTypeObject>();
    return handle<PyTypeObject>(borrowed(&class_metatype_object));
}

handle<PyTypeObject> class_type() {
    handle<PyTypeObject> meta = class_metatype();
    if (!meta || !detail::ready_static_type(class_type_object, meta.get(), &PyBaseObject_Type))
        return handle<PyTypeObject>();
    return handle<PyTypeObject>(borrowed(&class_type_object));
}

PyObject *static_data() {
    QUORL_PYTHON_ASSERT(PyProperty_Type.tp_basicsize == static_data_object.tp_basicsize,
                        "a static property has exactly the layout of a property");
    if (!detail::ready_static_type(static_data_object, &PyType_Type, &PyProperty_Type))
        return nullptr;
    return reinterpret_cast<PyObject *>(&static_data_object);
}

void forget_creation_states() noexcept {
    for (class_entry &e : class_cache)
        e = class_entry{};
}

// The chain of holders as the instance's destruction reads it, without calls into the holders.
struct holder_chain {
    static bool alone_running_nothing(instance_holder const &h) noexcept {
        return !h.m_next_holder && h.m_flags == instance_holder::flag_nothing_to_run;
    }
};

// The deallocation of objects of a class made by class_: what the interpreter's generic one does
// for such a class (its finaliser, the trashcan for deep chains, the reference the object holds
// on its class), without that one's searches along the bases; the instance type's destruction
// does the rest. A Python subclass keeps the generic deallocation, which calls this one as its
// base's once it has done its own part, and which leaves releasing the class to it.
//
// The guard against deep chains of deallocations (the trashcan) is needed only where destroying
// the instance may release other objects: its dictionary, its weak references (their callbacks)
// or its held C++ objects. An instance of its own class with none of these skips it.
void class_instance_dealloc(PyObject *self) {
    PyTypeObject *const type = Py_TYPE(self);
    bool const own = type->tp_dealloc == &class_instance_dealloc;
    PyObject_GC_UnTrack(self);
    if (own && !compat::has_finalizer(type)) {
        instance_object *inst = as_instance(self);
        instance_holder *holder = inst->holders;
        if (!inst->instance_dict && !inst->weak_list &&
            (!holder || holder_chain::alone_running_nothing(*holder) ||
             (!holder->next() && !holder->may_release_objects()))) {
            // Nothing here runs Python code or raises: no error state to set aside, no
            // resurrection to allow for. A holder with nothing to run is not destroyed at all
            // (its destructor would do nothing) and starts its memory.
            if (holder) {
                inst->holders = nullptr;
                void *memory = holder;
                if (!holder_chain::alone_running_nothing(*holder)) {
                    memory = dynamic_cast<void *>(holder);
                    holder->~instance_holder();
                }
                if (memory != reinterpret_cast<char *>(self) + Py_SIZE(self)) // not inside
                    instance_holder::deallocate(self, memory);
                detail::live_objects::destroyed(detail::live_objects::kind::instance);
            }
            type->tp_free(self);
            Py_DECREF(type);
            return;
        }
    }
    Py_TRASHCAN_BEGIN(self, class_instance_dealloc);
    bool resurrected = false;
    if (own && compat::has_finalizer(type)) {
        PyObject_GC_Track(self);
        resurrected = compat::call_finalizer_from_dealloc(self) < 0;
        if (!resurrected)
            PyObject_GC_UnTrack(self);
    }
    if (!resurrected) {
        destroy_instance(self);
        if (own || compat::base_dealloc_releases_subclass)
            Py_DECREF(type);
    }
    Py_TRASHCAN_END;
}

void enable_direct_construction(PyTypeObject *cls) noexcept {
    compat::set_type_vectorcall(cls, class_vectorcall);
    cls->tp_dealloc = class_instance_dealloc;
}

void *find_instance_impl(PyObject *inst, type_info type, bool null_shared_ptr_only) {
    PyTypeObject *const cls = Py_TYPE(inst);
    PyTypeObject *const meta = Py_TYPE(cls);
    // Every conversion asks here first, mostly about objects of built-in types: answer those
    // before any subtype walk.
    if (meta == &PyType_Type || meta == nullptr || !is_class_metatype(meta))
        return nullptr;
    // A class made through the metatype from bases outside the instance type has objects without
    // the instance layout; they hold nothing. Creation inherited from the instance type proves
    // the layout without walking the method resolution order.
    if (cls->tp_new != instance_new && !PyType_IsSubtype(cls, &class_type_object))
        return nullptr;
    for (instance_holder *h = as_instance(inst)->holders; h; h = h->next()) {
        if (void *found = h->held_address(type, null_shared_ptr_only))
            return found;
    }
    return nullptr;
}

namespace {
bool is_wrapped_instance(PyObject *inst) noexcept {
    PyTypeObject *const cls = Py_TYPE(inst);
    return is_class_metatype(Py_TYPE(cls)) &&
           (cls->tp_new == instance_new || PyType_IsSubtype(cls, &class_type_object));
}
} // namespace

instance_holder *find_unique_owner(PyObject *inst, type_info type, void *&address) noexcept {
    address = nullptr;
    if (!is_wrapped_instance(inst))
        return nullptr;
    for (instance_holder *h = as_instance(inst)->holders; h; h = h->next()) {
        if ((address = h->unique_address(type)))
            return h;
    }
    return nullptr;
}

int owns_cpp_object(PyObject *inst, bool raise) noexcept {
    if (!is_wrapped_instance(inst)) {
        if (raise)
            PyErr_Format(PyExc_TypeError,
                         "%.200s is not a wrapped class, so it owns no C++ object",
                         Py_TYPE(inst)->tp_name);
        return -1;
    }
    for (instance_holder *h = as_instance(inst)->holders; h; h = h->next()) {
        if (h->owns_object())
            return 1;
    }
    return 0;
}

} // namespace objects

// ---------------------------------------------------------------------------------------------
// instance_holder

// A holder whose construction threw is destroyed before install(): nothing of it is read here
// (the registry knows which holders it holds).
instance_holder::~instance_holder() {
    if (objects::identity_tracking)
        objects::forget_identity(this);
}

bool instance_holder::may_release_objects() const noexcept {
    return true;
}

bool instance_holder::owns_object() const noexcept {
    return true;
}

void *instance_holder::unique_address(type_info) noexcept {
    return nullptr;
}

void instance_holder::release_ownership() noexcept {}

void instance_holder::install(PyObject *self, bool nothing_to_run) noexcept {
    m_flags = nothing_to_run ? flag_nothing_to_run : 0;
    detail::live_objects::created(detail::live_objects::kind::instance);
    QUORL_PYTHON_ASSERT(PyType_IsSubtype(Py_TYPE(Py_TYPE(self)), &objects::class_metatype_object),
                        "PyType_IsSubtype(Py_TYPE(Py_TYPE(self)), &class_metatype_object)");
    auto *inst = reinterpret_cast<objects::instance<> *>(self);
    m_next_holder = inst->holders;
    inst->holders = this;
}

namespace {

// A separate block for a holder: the holder goes at the first address aligned for it at least
// one pointer into memory from PyMem_Malloc, and the pointer before it keeps the start of that
// memory for free_block. Any alignment a type declares is met this way.
void *allocate_block(std::size_t size, std::size_t alignment) {
    constexpr std::size_t limit = PY_SSIZE_T_MAX;
    if (size > limit - alignment - sizeof(void *))
        throw std::bad_alloc();
    void *block = PyMem_Malloc(size + alignment + sizeof(void *));
    if (!block)
        throw std::bad_alloc();
    auto const first = reinterpret_cast<std::uintptr_t>(block) + sizeof(void *);
    auto const aligned = (first + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    void **holder = reinterpret_cast<void **>(aligned);
    holder[-1] = block;
    return holder;
}

void free_block(void *storage) noexcept {
    PyMem_Free(static_cast<void **>(storage)[-1]);
}

// instance_holder::allocate for a holder aligned to `alignment` (a power of two).
void *allocate_holder(PyObject *self_, std::size_t holder_offset, std::size_t holder_size,
                      std::size_t alignment) {
    QUORL_PYTHON_ASSERT(PyType_IsSubtype(Py_TYPE(Py_TYPE(self_)), &objects::class_metatype_object),
                        "PyType_IsSubtype(Py_TYPE(Py_TYPE(self_)), &class_metatype_object)");
    constexpr std::size_t limit = PY_SSIZE_T_MAX;
    bool const representable = holder_size <= limit && holder_offset <= limit - holder_size;
    Py_ssize_t const end = static_cast<Py_ssize_t>(holder_offset + holder_size);
    bool const aligned =
        (reinterpret_cast<std::uintptr_t>(self_) + holder_offset) % alignment == 0;
    // While the storage is free, minus the record is where it ends; once taken the record is
    // positive and nothing fits any more.
    if (representable && aligned && -Py_SIZE(self_) >= end) {
        QUORL_PYTHON_ASSERT(holder_offset >= objects::storage_offset,
                            "holder_offset >= offsetof(objects::instance<>,storage)");
        // Checked in every configuration: a holder must never overlap the fixed part.
        if (holder_offset >= objects::storage_offset) {
            Py_SET_SIZE(self_, static_cast<Py_ssize_t>(holder_offset));
            return reinterpret_cast<char *>(self_) + holder_offset;
        }
    }
    return allocate_block(holder_size, alignment);
}

} // namespace

void *instance_holder::allocate(PyObject *self_, std::size_t holder_offset,
                                std::size_t holder_size) {
    return allocate_holder(self_, holder_offset, holder_size, objects::holder_alignment);
}

void instance_holder::deallocate(PyObject *self_, void *storage) noexcept {
    QUORL_PYTHON_ASSERT(PyType_IsSubtype(Py_TYPE(Py_TYPE(self_)), &objects::class_metatype_object),
                        "PyType_IsSubtype(Py_TYPE(Py_TYPE(self_)), &class_metatype_object)");
    Py_ssize_t const record = Py_SIZE(self_);
    bool const in_instance = record > 0 && storage == reinterpret_cast<char *>(self_) + record;
    if (!in_instance)
        free_block(storage);
}

namespace objects {

instance_holder *install_holder(PyObject *self, std::size_t alignment, std::size_t size,
                                holder_constructor construct, void *const *arguments,
                                bool runs_nothing) {
    Py_ssize_t const record = Py_SIZE(self);
    // The common case first: the storage is free and large enough, and its start is aligned for
    // the holder.
    if (record < 0 && size <= static_cast<std::size_t>(-record) - storage_offset &&
        alignment <= holder_alignment &&
        reinterpret_cast<std::uintptr_t>(self) % holder_alignment == 0) {
        void *memory = reinterpret_cast<char *>(self) + storage_offset;
        Py_SET_SIZE(self, static_cast<Py_ssize_t>(storage_offset));
        instance_holder *holder;
        try {
            holder = construct(memory, self, arguments);
        } catch (...) {
            Py_SET_SIZE(self, record); // free again
            throw;
        }
        holder->install(self, runs_nothing);
        return holder;
    }
    // Where the holder would go inside `self`: the start of the storage, aligned for it.
    auto const start = reinterpret_cast<std::uintptr_t>(self);
    auto const aligned =
        (start + storage_offset + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    if (alignment < holder_alignment)
        alignment = holder_alignment;
    void *memory =
        allocate_holder(self, static_cast<std::size_t>(aligned - start), size, alignment);
    try {
        instance_holder *holder = construct(memory, self, arguments);
        holder->install(self, runs_nothing);
        return holder;
    } catch (...) {
        instance_holder::deallocate(self, memory);
        Py_SET_SIZE(self, record);
        throw;
    }
}

PyObject *make_instance(PyTypeObject *cls, std::size_t room, std::size_t alignment,
                        std::size_t size, holder_constructor construct, void *const *arguments,
                        bool runs_nothing) {
    PyObject *self = allocate_instance(cls, static_cast<Py_ssize_t>(room));
    if (!self)
        throw_error_already_set();
    try {
        install_holder(self, alignment, size, construct, arguments, runs_nothing);
    } catch (...) {
        Py_DECREF(self);
        throw;
    }
    return self;
}

} // namespace objects

} // namespace quorl::python
