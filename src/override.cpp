// Override lookup: has Python replaced a virtual function of a C++ object it owns?
#include <quorl/python/object/iterator_core.hpp>
#include <quorl/python/override.hpp>

#include "interpreter_lifetime.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>

namespace quorl::python::detail {

namespace {

// The interned string object for a name, cached per name pointer (virtual functions pass string
// literals, so this is one hash lookup per call). The cached text is compared with the name, so
// a pointer reused for another text is not confused with it. Borrowed; null with the Python
// error set when the string cannot be made. The cache grows until the interpreter is finalised,
// which empties it: the strings were the finalised interpreter's.
std::unordered_map<char const *, PyObject *> *name_cache() noexcept {
    static auto *cache = new std::unordered_map<char const *, PyObject *>();
    return cache;
}

PyObject *name_object(char const *name) noexcept {
    auto *cache = name_cache();
    auto found = cache->find(name);
    if (found != cache->end()) {
        char const *text = compat::text_as_utf8(found->second, nullptr);
        if (text && std::strcmp(text, name) == 0)
            return found->second;
        PyErr_Clear();
    }
    PyObject *key = compat::text_intern(name);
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

// Classes and names known to have no override, each with the version tags of the instance's
// class and of the wrapped class when that was decided: a valid tag stands for one state of a
// class and everything it inherits, so while both tags are unchanged only the instance's own
// dictionary can still hold an override. Direct-mapped by class and name pointer; the name's text
// is compared too, since a pointer may be reused for other text. Only touched with the
// interpreter lock held.
struct no_override_entry {
    PyTypeObject *type;
    PyTypeObject *class_object;
    char const *name;
    char const *text; // the key's UTF-8 text, alive as long as the key
    PyObject *key;    // a reference of the entry's own
    unsigned int type_version;
    unsigned int class_version;
};
no_override_entry no_override_cache[256];

no_override_entry &no_override_slot(PyTypeObject *type, char const *name) noexcept {
    auto const mix =
        reinterpret_cast<std::uintptr_t>(type) ^ (reinterpret_cast<std::uintptr_t>(name) >> 3);
    return no_override_cache[(mix ^ (mix >> 9)) % 256];
}

unsigned int class_version(PyTypeObject *class_object) noexcept {
    return class_object ? compat::type_version_tag(class_object) : 0;
}

// True when a recorded decision still holds: neither class changed since, and the instance has no
// attribute of that name of its own.
bool known_without_override(PyObject *instance, char const *name,
                            PyTypeObject *class_object) noexcept {
    PyTypeObject *type = Py_TYPE(instance);
    no_override_entry const &e = no_override_slot(type, name);
    if (e.type != type || e.name != name || e.class_object != class_object || e.key == nullptr)
        return false;
    unsigned int const version = compat::type_version_tag(type);
    if (version == 0 || version != e.type_version ||
        class_version(class_object) != e.class_version || std::strcmp(e.text, name) != 0)
        return false;
    PyObject **dict = compat::instance_dict_slot(instance);
    if (!dict || !*dict)
        return true;
    PyObject *shadow = PyDict_GetItemWithError(*dict, e.key);
    if (!shadow && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return shadow == nullptr;
}

// Records that `type` has no override of `name` in the state given by the tags read before the
// decision, unless a class changed while it was being made.
void record_without_override(PyTypeObject *type, PyTypeObject *class_object, char const *name,
                             PyObject *key, unsigned int type_version,
                             unsigned int class_object_version) noexcept {
    if (type_version == 0 || type_version != compat::type_version_tag(type) ||
        class_object_version != class_version(class_object))
        return;
    char const *text = compat::text_as_utf8(key, nullptr);
    if (!text) {
        PyErr_Clear();
        return;
    }
    no_override_entry &slot = no_override_slot(type, name);
    Py_INCREF(key);
    Py_XDECREF(slot.key);
    slot = {type, class_object, name, text, key, type_version, class_object_version};
}

} // namespace

void forget_override_decisions() noexcept {
    // After finalisation: the keys are not released (no Python call may be made), only dropped.
    for (no_override_entry &e : no_override_cache)
        e = no_override_entry{};
    for (auto const &entry : *name_cache())
        abandon(entry.second);
    name_cache()->clear();
}

override wrapper_base::get_override(char const *name, PyTypeObject *class_object) const {
    if (!m_instance)
        return override(api::object());
    if (known_without_override(m_instance, name, class_object))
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
    PyTypeObject *const type = Py_TYPE(m_instance);
    unsigned int const type_version = compat::type_version_tag(type);
    unsigned int const class_object_version = class_version(class_object);
    if (surely_own_method(m_instance, key, own_function())) {
        record_without_override(type, class_object, name, key, type_version, class_object_version);
        return override(api::object());
    }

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
