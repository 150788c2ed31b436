// Module initialisation and the current scope.
#include "python_compat.hpp"

#include <quorl/python/detail/compat.hpp>
#include <quorl/python/module.hpp>

#include "capi.hpp"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace quorl::python {

namespace detail {
thread_local PyObject *current_scope = nullptr;
}

scope::scope()
    : api::object(detail::current_scope ? api::object(borrowed(detail::current_scope))
                                        : api::object()),
      m_previous_scope(detail::current_scope) {
    Py_XINCREF(m_previous_scope);
}

scope::scope(api::object const &new_scope)
    : api::object(new_scope), m_previous_scope(detail::current_scope) {
    // The reference the current scope owned moves into this guard.
    detail::current_scope = new_scope.ptr();
    Py_INCREF(detail::current_scope);
}

scope::~scope() {
    PyObject *mine = detail::current_scope;
    detail::current_scope = m_previous_scope;
    Py_XDECREF(mine);
}

namespace detail {

void refuse_taken_name(api::object const &name_space, char const *name, char const *what) {
    PyObject *const ns = name_space.ptr();
    handle<> existing(python::allow_null(PyObject_GetAttrString(ns, name)));
    if (!existing) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            throw_error_already_set();
        PyErr_Clear();
        return;
    }
    // None marks a name declared and not yet given anything (a module's __doc__, say).
    if (existing.get() == Py_None)
        return;
    handle<> ns_name(python::allow_null(PyObject_GetAttrString(ns, "__name__")));
    if (!ns_name)
        PyErr_Clear();
    PyObject *held = existing.get();
    if (ns_name && compat::text_check(ns_name.get()))
        compat::raise_format(PyExc_RuntimeError,
                             "Quorl.Python - cannot register %s '%s' as %U.%s: that name is "
                             "already taken by %R",
                             what, name, ns_name.get(), name, held);
    else
        compat::raise_format(PyExc_RuntimeError,
                             "Quorl.Python - cannot register %s '%s': that name is already taken "
                             "by %R",
                             what, name, held);
    throw_error_already_set();
}

namespace {

// The file an extension module was loaded from, found from the address of its body, so that the
// body can read __file__ (the interpreter sets it only once the import function has returned).
// Empty for a module built into the program, which has no file of its own.
std::string file_holding(void (*body)()) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(body), &info) || !info.dli_fname)
        return std::string();
    std::string path = info.dli_fname;
    auto ends_with = [&](char const *suffix) {
        std::size_t const n = std::strlen(suffix);
        return path.size() > n && path.compare(path.size() - n, n, suffix) == 0;
    };
    return ends_with(".so") || ends_with(".pyd") ? path : std::string();
}

// The namespaces module bodies made in this interpreter, by the address of their definition:
// a dict in the interpreter's own dictionary, made on first need (borrowed). Null with the
// Python error set when it cannot be had.
PyObject *made_namespaces() {
    PyObject *state = compat::interpreter_dict();
    if (!state) {
        PyErr_SetString(PyExc_RuntimeError, "the interpreter has no state dictionary");
        return nullptr;
    }
    static char const key[] = "quorl.python.module_namespaces";
    PyObject *found = PyDict_GetItemString(state, key);
    if (found)
        return found;
    PyObject *made = PyDict_New();
    if (!made || PyDict_SetItemString(state, key, made) < 0) {
        Py_XDECREF(made);
        return nullptr;
    }
    Py_DECREF(made); // the interpreter's dictionary keeps it
    return made;
}

} // namespace

PyObject *init_module(compat::module_definition definition, void (*body)()) {
    if (!compat::in_main_interpreter()) {
        PyErr_Format(PyExc_ImportError,
                     "%s cannot be imported in a sub-interpreter: the classes and converters of "
                     "Quorl Python modules are shared by the whole process, and would hand the "
                     "main interpreter's objects to this one",
                     compat::module_name(definition));
        return nullptr;
    }
    PyObject *made = made_namespaces();
    if (!made)
        return nullptr;
    PyObject *key = PyLong_FromVoidPtr(const_cast<void *>(compat::module_identity(definition)));
    if (!key)
        return nullptr;
    PyObject *earlier = PyDict_GetItemWithError(made, key); // borrowed
    if (!earlier && PyErr_Occurred()) {
        Py_DECREF(key);
        return nullptr;
    }
    PyObject *module = compat::create_module(definition);
    if (!module) {
        Py_DECREF(key);
        return nullptr;
    }
    if (earlier) {
        // Imported again: the namespace the body made, not a second run of the body.
        Py_DECREF(key);
        if (PyDict_Update(PyModule_GetDict(module), earlier) < 0) {
            compat::discard_module(definition, module);
            return nullptr;
        }
        return compat::module_result(module);
    }
    std::string const file = file_holding(body);
    if (!file.empty()) {
        PyObject *path = compat::text_from_string(file.c_str());
        if (!path || PyModule_AddObject(module, "__file__", path) < 0) {
            Py_XDECREF(path);
            Py_DECREF(key);
            compat::discard_module(definition, module);
            return nullptr;
        }
    }
    bool raised;
    {
        api::object m(python::borrowed(module));
        scope current(m);
        raised = handle_exception(body);
    }
    PyObject *copy = raised ? nullptr : PyDict_Copy(PyModule_GetDict(module));
    if (raised || !copy || PyDict_SetItem(made, key, copy) < 0) {
        // Returning a module with an error pending would make the import report a SystemError
        // and hide the body's own exception; fail the import with that exception instead.
        Py_XDECREF(copy);
        Py_DECREF(key);
        compat::discard_module(definition, module);
        return nullptr;
    }
    Py_DECREF(copy);
    Py_DECREF(key);
    return compat::module_result(module);
}

} // namespace detail

api::object scope::def_submodule(char const *name, char const *doc) const {
    PyObject *const parent = ptr();
    if (!PyModule_Check(parent)) {
        compat::raise_format(PyExc_TypeError,
                             "def_submodule(\"%s\"): submodules are made in a module, not in %R",
                             name, parent);
        throw_error_already_set();
    }
    if (!*name || std::strchr(name, '.')) {
        compat::raise_format(PyExc_ValueError,
                             "def_submodule(\"%s\"): the name of a submodule is one nonempty "
                             "component, without dots",
                             name);
        throw_error_already_set();
    }
    detail::refuse_taken_name(*this, name, "the submodule");
    char const *parent_name = PyModule_GetName(parent);
    if (!parent_name)
        throw_error_already_set();
    std::string const full = std::string(parent_name) + "." + name;
    api::object sub = detail::take(PyModule_New(full.c_str()));
    if (doc) {
        api::object doc_text = detail::take(compat::text_from_string(doc));
        if (PyObject_SetAttrString(sub.ptr(), "__doc__", doc_text.ptr()) < 0)
            throw_error_already_set();
    }
    // Entered in sys.modules, "import parent.name" and "from parent.name import x" find it.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), full.c_str(), sub.ptr()) < 0 ||
        PyObject_SetAttrString(parent, name, sub.ptr()) < 0)
        throw_error_already_set();
    return sub;
}

api::object def_submodule(char const *name, char const *doc) {
    return scope().def_submodule(name, doc);
}

} // namespace quorl::python
