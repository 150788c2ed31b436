// Override lookup: has Python replaced a virtual function of a C++ object it owns?
#include <quorl/python/object/iterator_core.hpp>
#include <quorl/python/override.hpp>

#include <cstring>
#include <new>
#include <unordered_map>

namespace quorl::python::detail {

namespace {

// The interned string object for a name, cached per name pointer (virtual functions pass string
// literals, so this is one hash lookup per call). The cached text is compared with the name, so
// a pointer reused for another text is not confused with it. Borrowed; null with the Python
// error set when the string cannot be made. The cache only grows and lives until the process ends.
PyObject *name_object(char const *name) noexcept {
    static auto *cache = new std::unordered_map<char const *, PyObject *>();
    auto found = cache->find(name);
    if (found != cache->end()) {
        char const *text = PyUnicode_AsUTF8(found->second);
        if (text && std::strcmp(text, name) == 0)
            return found->second;
        PyErr_Clear();
    }
    PyObject *key = PyUnicode_InternFromString(name);
    if (!key)
        return nullptr;
    try {
        PyObject *&slot = (*cache)[name];
        Py_XDECREF(slot);
        slot = key; // the cache owns this reference
    } catch (std::bad_alloc const &) {
        Py_DECREF(key);
        PyErr_NoMemory();
        return nullptr;
    }
    return key;
}

// The type of the library's function objects (found through the identity function), or null
// when it cannot be made; only a fast-path test depends on it.
PyTypeObject *library_function_type() noexcept {
    static PyTypeObject *type = nullptr;
    if (!type) {
        try {
            type = Py_TYPE(objects::identity_function().ptr());
        } catch (...) {
            PyErr_Clear();
        }
    }
    return type;
}

// True when attribute lookup on `instance` would surely give a method bound to it whose function
// is `own`, the wrapped class's own: the common case of no override, decided without making the
// bound method. Only for the generic attribute lookup, a function type that binds as a method,
// and no instance attribute of that name; anything else takes the full lookup.
bool surely_own_method(PyObject *instance, PyObject *key, PyObject *own) noexcept {
    PyTypeObject *type = Py_TYPE(instance);
    if (!own || type->tp_getattro != PyObject_GenericGetAttr)
        return false;
    if (compat::type_lookup(type, key) != own)
        return false;
    PyTypeObject *own_type = Py_TYPE(own);
    if (own_type != &PyFunction_Type && own_type != library_function_type())
        return false;
    PyObject **dict = compat::instance_dict_slot(instance);
    if (!dict || !*dict)
        return true;
    PyObject *shadow = PyDict_GetItemWithError(*dict, key);
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return shadow == nullptr;
}

} // namespace

override wrapper_base::get_override(char const *name, PyTypeObject *class_object) const {
    if (!m_instance)
        return override(api::object());
    PyObject *key = name_object(name);
    if (!key) {
        PyErr_WriteUnraisable(m_instance);
        return override(api::object());
    }
    // The function the wrapped class itself provides for `name`, found along its bases: a method
    // the class inherits from a wrapped base is not an override either (treating it as one would
    // make the C++ function call itself through Python forever). Borrowed, and only compared.
    auto own_function = [&]() -> PyObject * {
        return class_object && class_object->tp_dict ? compat::type_lookup(class_object, key)
                                                     : nullptr;
    };
    if (surely_own_method(m_instance, key, own_function()))
        return override(api::object());

    PyObject *m = PyObject_GetAttr(m_instance, key);
    if (!m) {
        // No attribute means no override. A lookup that fails for another reason (a raising
        // property or __getattr__) cannot be reported from here: it is handed to the unraisable
        // hook and also means no override. Either way nothing stays pending, or the next Python
        // call would fail for an error it did not cause.
        if (PyErr_ExceptionMatches(PyExc_AttributeError))
            PyErr_Clear();
        else
            PyErr_WriteUnraisable(m_instance);
        return override(api::object());
    }
    api::object found(reinterpret_cast<new_non_null_reference_t *>(m));
    if (Py_TYPE(m) != &PyMethod_Type)
        return override(found); // set on the instance
    // A method bound to the owner whose function is the class's own is the C++ implementation.
    // (Looked up again: the attribute lookup may have run Python code that changed the class.)
    PyObject *own = own_function();
    if (PyMethod_GET_SELF(m) == m_instance && own && own == PyMethod_GET_FUNCTION(m))
        return override(api::object());
    return override(found);
}

} // namespace quorl::python::detail
