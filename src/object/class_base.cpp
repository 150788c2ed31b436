// Class construction: the Python class of a C++ class, its class-level attributes, and the
// registry links between C++ types and their classes.
#include "python_compat.hpp"

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/object/class_types.hpp>

#include "interpreter_lifetime.hpp"
#include "object/class_internal.hpp"
#include "object/function_internal.hpp"
#include "object/pickle_support.hpp"
#include <quorl/python/scope.hpp>
#include <quorl/python/type_id.hpp>

#include <string>

namespace quorl::python {

namespace {

// Throws with the interpreter's error pending when a C API call reported failure.
inline void checked_status(int status) {
    // Only a negative status is a failure; the C API calls checked here return 0 on success and -1
    // with an error set.
    if (status < 0)
        throw_error_already_set();
}

} // namespace

namespace detail {

// Gives the value for a new class's __module__. In a module scope that is the module's name; in a
// class scope it is the enclosing class's own __module__, so nested classes report the same
// module. A scope with neither gives an empty string.
api::object scope_module_name() {
    scope current;
    int is_module =
        PyObject_IsInstance(current.ptr(), reinterpret_cast<PyObject *>(&PyModule_Type));
    if (is_module < 0)
        throw_error_already_set();
    if (is_module)
        return api::getattr(current, "__name__");
    return api::getattr(current, "__module__", api::object(""));
}

} // namespace detail

namespace objects {

namespace {

// Returns a borrowed pointer. A base must be exposed before any class that names it, otherwise
// this throws RuntimeError.
PyObject *base_class_for(type_info base) {
    converter::registration const *r = converter::registry::query(base);
    PyTypeObject *cls = r ? r->m_python_class : nullptr;
    if (!cls) {
        std::string message = std::string("extension class wrapper for base class ") +
                              base.name() + " has not been created yet";
        PyErr_SetString(PyExc_RuntimeError, message.c_str());
        throw_error_already_set();
    }
    return reinterpret_cast<PyObject *>(cls);
}

// The tuple of Python bases: the exposed classes of the C++ bases in declaration order, or the
// instance type alone when there are none.
handle<> make_bases(std::size_t num_types, type_info const *types) {
    // types[0] is the class itself and the rest are its bases. Three types give two slots, filled
    // from types[1] and types[2]; a single type gives one slot, where i = 1 is not below num_types
    // and the instance type is used.
    std::size_t const count = num_types > 1 ? num_types - 1 : 1;
    handle<> bases(PyTuple_New(static_cast<Py_ssize_t>(count)));
    for (std::size_t i = 1; i <= count; ++i) {
        PyObject *base;
        if (i < num_types) {
            // If this throws, the handle releases the partly filled tuple, which may hold null
            // slots.
            base = base_class_for(types[i]);
            Py_INCREF(base);
        } else {
            base = reinterpret_cast<PyObject *>(class_type().release());
            if (!base)
                throw_error_already_set();
        }
        // Steals a reference, which is why the registry's borrowed class is incremented above
        // while class_type()'s own reference is released into the slot.
        PyTuple_SET_ITEM(bases.get(), static_cast<Py_ssize_t>(i - 1), base);
    }
    return bases;
}

api::object new_class(char const *name, std::size_t num_types, type_info const *types,
                      char const *doc) {
    QUORL_PYTHON_ASSERT(num_types >= 1, "num_types >= 1");
    handle<> bases = make_bases(num_types, types);

    handle<> dict(PyDict_New());
    api::object module_name = detail::scope_module_name();
    if (module_name)
        checked_status(PyDict_SetItemString(dict.get(), "__module__", module_name.ptr()));
    if (doc) {
        handle<> text(compat::text_from_string(doc));
        checked_status(PyDict_SetItemString(dict.get(), "__doc__", text.get()));
    }

    handle<PyTypeObject> metatype = class_metatype();
    if (!metatype)
        throw_error_already_set();
    handle<> name_text(compat::text_from_string(name));
    api::object result(reinterpret_cast<detail::new_reference_t *>(
        PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(metatype.get()), name_text.get(),
                                     bases.get(), dict.get(), nullptr)));
    QUORL_PYTHON_ASSERT(PyType_IsSubtype(Py_TYPE(result.ptr()), &PyType_Type),
                        "PyType_IsSubtype(Py_TYPE(result.ptr()), &PyType_Type)");
    enable_direct_construction(reinterpret_cast<PyTypeObject *>(result.ptr()));

    scope current;
    if (!current.is_none())
        api::setattr(current, name, result);
    // A class made inside another is named from it, as a nested class statement is (where
    // classes have qualified names).
    if (PyType_Check(current.ptr()) && PyObject_HasAttrString(current.ptr(), "__qualname__")) {
        handle<> outer(PyObject_GetAttrString(current.ptr(), "__qualname__"));
        handle<> qualified(PyUnicode_FromFormat("%U.%s", outer.get(), name));
        checked_status(PyObject_SetAttrString(result.ptr(), "__qualname__", qualified.get()));
    }
    api::setattr(result, "__reduce__", pickle_reduce_function());
    return result;
}

// A built-in function, so it does not bind: Python's initialisation step passes it the
// constructor's arguments alone.
PyObject *no_init(PyObject *, PyObject *) {
    PyErr_SetString(PyExc_RuntimeError, "This class cannot be instantiated from Python");
    return nullptr;
}

// The function object keeps a pointer to this record, so it needs static storage. METH_VARARGS
// lets any positional arguments reach no_init; keyword arguments are refused by Python beforehand
// with a TypeError.
PyMethodDef no_init_definition = {
    "__init__", no_init, METH_VARARGS,
    "Raises an exception\nThis class cannot be instantiated from Python\n"};

converter::registration &writable(converter::registration const &r) {
    // The registry hands out const records; the class-object field is updated in place.
    return const_cast<converter::registration &>(r);
}

} // namespace

class_base::class_base(char const *name, std::size_t num_types, type_info const *const types,
                       char const *doc)
    : api::object(new_class(name, num_types, types, doc)) {
    // Linking the class to types[0] is what lets base_class_for() find it when a derived class is
    // made later. It happens only after new_class() has succeeded, so a failed construction leaves
    // the record unchanged.
    converter::registration &r = writable(converter::registry::lookup(types[0]));
    // An earlier class of this record is overwritten without being released: the registry keeps
    // every class it ever held alive for the life of the process (and forgets, without
    // releasing, those of an interpreter that has been finalised).
    Py_INCREF(ptr());
    r.m_python_class = reinterpret_cast<PyTypeObject *>(ptr());
    detail::watch_interpreter_lifetime();
}

class_base::~class_base() = default;

void class_base::enable_pickling_(bool getstate_manages_dict) {
    setattr("__safe_for_unpickling__", api::object(borrowed(Py_True)));
    // When false, the attribute is left unset rather than set to False.
    if (getstate_manages_dict)
        setattr("__getstate_manages_dict__", api::object(borrowed(Py_True)));
}

void class_base::set_instance_size(std::size_t bytes) {
    api::object size(reinterpret_cast<detail::new_reference_t *>(compat::int_from_size(bytes)));
    setattr("__instance_size__", size);
}

// The arguments are those of Python's property: getter, setter, deleter, doc. A null pointer for
// an "s" format becomes None, so this property is read-only, and with a null doc Python falls back
// to the getter's docstring.
void class_base::add_property(char const *name, api::object const &fget, char const *doc) {
    api::object property(reinterpret_cast<detail::new_reference_t *>(
        compat::call_function(reinterpret_cast<PyObject *>(&PyProperty_Type), "Osss", fget.ptr(),
                              nullptr, nullptr, doc)));
    setattr(name, property);
}

// Only the deleter is None here, so assignment calls fset while deleting the attribute raises
// AttributeError.
void class_base::add_property(char const *name, api::object const &fget, api::object const &fset,
                              char const *doc) {
    api::object property(reinterpret_cast<detail::new_reference_t *>(
        compat::call_function(reinterpret_cast<PyObject *>(&PyProperty_Type), "OOss", fget.ptr(),
                              fset.ptr(), nullptr, doc)));
    setattr(name, property);
}

namespace {
// Enters a class's own static property in its dictionary. Assigning it as a class attribute would
// run the setter of a static property of that name in a base (the metatype's attribute hook),
// which a read-only one refuses: a class may define its own under a base's name.
void define_static_property_in(PyObject *cls, char const *name, api::object const &property) {
    auto *type = reinterpret_cast<PyTypeObject *>(cls);
    checked_status(PyDict_SetItemString(type->tp_dict, name, property.ptr()));
    PyType_Modified(type);
}
} // namespace

void class_base::add_static_property(char const *name, api::object const &fget) {
    PyObject *type = static_data();
    if (!type)
        throw_error_already_set();
    api::object property(
        reinterpret_cast<detail::new_reference_t *>(compat::call_function(type, "O", fget.ptr())));
    define_static_property_in(ptr(), name, property);
}

void class_base::add_static_property(char const *name, api::object const &fget,
                                     api::object const &fset) {
    PyObject *type = static_data();
    if (!type)
        throw_error_already_set();
    api::object property(reinterpret_cast<detail::new_reference_t *>(
        compat::call_function(type, "OO", fget.ptr(), fset.ptr())));
    define_static_property_in(ptr(), name, property);
}

// Goes through attribute assignment rather than writing to the type's dictionary, which would
// bypass Python's updates of its method cache and of slots such as the one behind __init__.
void class_base::setattr(char const *name, api::object const &value) {
    checked_status(PyObject_SetAttrString(ptr(), name, value.ptr()));
}

void class_base::def_no_init() {
    api::object init(reinterpret_cast<detail::new_reference_t *>(
        PyCFunction_NewEx(&no_init_definition, nullptr, nullptr)));
    setattr("__init__", init);
}

void class_base::make_final() {
    auto *cls = reinterpret_cast<PyTypeObject *>(ptr());
    cls->tp_flags &= ~static_cast<unsigned long>(Py_TPFLAGS_BASETYPE);
    PyType_Modified(cls);
}

// Call this after all overloads of the name are defined, because it changes the functions chained
// at that moment. It reads only this class's own dictionary, so an inherited method is a KeyError.
void class_base::make_method_static(char const *name) {
    PyObject *dict = reinterpret_cast<PyTypeObject *>(ptr())->tp_dict;
    handle<> key(compat::text_from_string(name));
    PyObject *method = PyDict_GetItemWithError(dict, key.get());
    if (!method) {
        // A null result without an error simply means that the key is absent, so the KeyError has
        // to be set here.
        if (!PyErr_Occurred())
            PyErr_SetObject(PyExc_KeyError, key.get());
        throw_error_already_set();
    }
    if (!PyCallable_Check(method)) {
        PyErr_Format(
            PyExc_TypeError,
            "staticmethod expects callable object; got an object of type %s, which is not "
            "callable",
            Py_TYPE(method)->tp_name);
        throw_error_already_set();
    }
    // A static method has no `self`.
    if (Py_TYPE(method) == &function_type_object())
        for (function *f = function::from_object(method); f; f = f->next())
            f->is_method(false);
    // The static method takes its own reference to the function, which matters because `method` is
    // borrowed from the dictionary entry that the next line replaces.
    api::object wrapped(reinterpret_cast<detail::new_reference_t *>(PyStaticMethod_New(method)));
    setattr(name, wrapped);
}

// An unknown type, or one without a class yet, gives an empty handle and no Python error.
// Otherwise the handle owns a new reference.
handle<PyTypeObject> registered_class_object(type_info type) {
    converter::registration const *r = converter::registry::query(type);
    if (!r || !r->m_python_class)
        return handle<PyTypeObject>();
    return handle<PyTypeObject>(borrowed(r->m_python_class));
}

// Makes both C++ types share one Python class. Only the pointer is copied, without a new
// reference, relying on the one the constructor took for the registry. If src has no class, dst's
// pointer becomes null.
void copy_class_object(type_info const &src, type_info const &dst) {
    converter::registration &target = writable(converter::registry::lookup(dst));
    converter::registration const &source = converter::registry::lookup(src);
    target.m_python_class = source.m_python_class;
}

} // namespace objects
} // namespace quorl::python
