// Override lookup: has Python replaced a virtual function of a C++ object it owns?
#include "python_compat.hpp"

#include <quorl/python/object/iterator_core.hpp>
#include <quorl/python/override.hpp>

#include "interpreter_lifetime.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>

namespace quorl::python::detail {

no_override_entry no_override_decisions[no_override_entries];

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

// True when the instance dictionary `dict` holds `key`, or the lookup failed (its error is
// cleared): either way only the full lookup can tell whether there is an override.
bool instance_dict_may_hold(PyObject *dict, PyObject *key) noexcept {
    // The lookup may run Python code (a colliding key's __eq__), which may replace the decision
    // that owns `key`: it is held here.
    Py_INCREF(key);
    PyObject *shadow = PyDict_GetItemWithError(dict, key);
    Py_DECREF(key);
    if (!shadow && PyErr_Occurred()) {
        PyErr_Clear();
        return true;
    }
    return shadow != nullptr;
}

// True when a recorded decision still holds: the instance's class is the one decided for, in the
// same state, and the instance has no attribute of that name of its own.
bool known_without_override(PyObject *instance, char const *name,
                            PyTypeObject *class_object) noexcept {
    PyTypeObject *type = Py_TYPE(instance);
    no_override_entry const &e = no_override_slot(type, name);
    return e.type == type && e.class_object == class_object && std::strcmp(e.text, name) == 0 &&
           no_override_holds(e, instance);
}

// Records that `type` has no override of `name` in the state given by the tag read before the
// decision, unless the class changed while it was being made. Only for a subclass of the
// wrapped class (a change to the wrapped class then invalidates `type`'s tag too) whose instances
// keep their dictionary at a fixed place, as wrapped instances do.
void record_without_override(PyTypeObject *type, PyTypeObject *class_object, char const *name,
                             PyObject *key, unsigned int type_version) noexcept {
    Py_ssize_t const dict_offset = compat::fixed_instance_dict_offset(type);
    if (type_version == 0 || type_version != compat::type_version_tag(type) || dict_offset == 0 ||
        dict_offset > INT_MAX || !class_object || !PyType_IsSubtype(type, class_object))
        return;
    Py_ssize_t size = 0;
    char const *text = compat::text_as_utf8(key, &size);
    if (!text) {
        PyErr_Clear();
        return;
    }
    no_override_entry &slot = no_override_slot(type, name);
    Py_INCREF(key);
    Py_XDECREF(slot.key);
    slot = {type, class_object, key, text, type_version, static_cast<int>(dict_offset), {}};
    std::memcpy(slot.short_text, text,
                std::min(static_cast<std::size_t>(size), sizeof slot.short_text));
}

} // namespace

void forget_override_decisions() noexcept {
    // After finalisation: the keys are not released (no Python call may be made), only dropped.
    for (no_override_entry &e : no_override_decisions)
        e = no_override_entry{};
    for (auto const &entry : *name_cache())
        abandon(entry.second);
    name_cache()->clear();
}

override wrapper_base::get_override(char const *name, PyTypeObject *class_object) const {
    if (!m_instance)
        return override();
    if (known_without_override(m_instance, name, class_object))
        return override();
    PyObject *key = name_object(name);
    if (!key) {
        PyErr_WriteUnraisable(m_instance);
        return override();
    }
    // The function the wrapped class itself provides for `name`, found along its bases: a method
    // the class inherits from a wrapped base is not an override either (treating it as one would
    // make the C++ function call itself through Python forever). Borrowed, and only compared.
    auto own_function = [&]() -> PyObject * {
        return class_object && class_object->tp_dict ? compat::type_lookup(class_object, key)
                                                     : nullptr;
    };
    // The decision holds for the state of the instance's class named by its version tag, read
    // before anything is decided (a lookup gives the class a valid tag when it has none).
    PyTypeObject *const type = Py_TYPE(m_instance);
    compat::type_lookup(type, key);
    unsigned int const type_version = compat::type_version_tag(type);
    if (surely_own_method(m_instance, key, own_function())) {
        record_without_override(type, class_object, name, key, type_version);
        return override();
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
        return override();
    }
    api::object found(reinterpret_cast<new_non_null_reference_t *>(m));
    if (Py_TYPE(m) != &PyMethod_Type)
        return override(found); // set on the instance
    // A method bound to the owner whose function is the class's own is the C++ implementation.
    // (Looked up again: the attribute lookup may have run Python code that changed the class.)
    PyObject *own = own_function();
    if (PyMethod_GET_SELF(m) == m_instance && own && own == PyMethod_GET_FUNCTION(m))
        return override();
    return override(found);
}

bool no_override_holds(no_override_entry const &e, PyObject *instance) noexcept {
    if (e.type_version != compat::type_version_tag(e.type))
        return false;
    PyObject *dict =
        *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(instance) + e.dict_offset);
    return !dict || PyDict_GET_SIZE(dict) == 0 || !instance_dict_may_hold(dict, e.key);
}

} // namespace quorl::python::detail
