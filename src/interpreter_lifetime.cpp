// The end of an interpreter lifetime, for embedding programs that start the interpreter again.
//
// Extension modules stay loaded from one lifetime to the next and the registry with them; the
// next lifetime initialises each module again when it is imported, which registers its classes
// anew (registering the same converter functions again changes nothing). Class objects of a
// finalised interpreter are forgotten at its end, so the next lifetime never makes instances of
// them; they are not freed (that would run code of an interpreter that no longer exists).
#include "python_compat.hpp"

#include "interpreter_lifetime.hpp"

#include "converter/registry_internal.hpp"

#include <quorl/python/detail/compat.hpp>
#include <quorl/python/detail/stl_support.hpp>

#include <new>
#include <stdexcept>
#include <vector>

namespace quorl::python::detail {

namespace {

bool g_watching = false;
unsigned g_finished = 0;

// What finalised interpreters left to the runtime: kept reachable, never released (releasing
// would run code of an interpreter that no longer exists). Never destroyed.
std::vector<void *> &abandoned() {
    static auto *objects = new std::vector<void *>();
    return *objects;
}

// The static types readied so far, each with the state the library gave it before its first
// readying. Never destroyed: the types outlive every interpreter.
struct static_type_record {
    PyTypeObject *type;
    PyTypeObject as_made;
};
std::vector<static_type_record> &static_types() {
    static auto *records = new std::vector<static_type_record>();
    return *records;
}

// The objects kept for the running lifetime (a list through the objects themselves).
lifetime_object *g_lifetime_objects = nullptr;

// What forget_at_finalisation registered; never destroyed.
std::vector<void (*)() noexcept> &forget_functions() {
    static auto *functions = new std::vector<void (*)() noexcept>();
    return *functions;
}

// Puts every static type back as the library made it. What readying gave it (its dictionary,
// bases, method resolution order, subclass list, cache, weak references, and the references it
// took of its metatype and base) belongs to the finalised interpreter and is left to it.
void forget_static_types() noexcept {
    for (static_type_record &r : static_types()) {
        PyTypeObject &t = *r.type;
        for (void *p : {static_cast<void *>(t.tp_dict), static_cast<void *>(t.tp_bases),
                        static_cast<void *>(t.tp_mro), static_cast<void *>(t.tp_cache),
                        static_cast<void *>(t.tp_subclasses), static_cast<void *>(t.tp_weaklist)})
            abandon(p);
        t = r.as_made;
    }
}

// Runs after finalisation (Py_AtExit): no Python call may be made here.
void interpreter_finalised() {
    g_watching = false;
    ++g_finished;
    converter::registry::retire_python_classes();
    forget_override_decisions();
    objects::forget_creation_states();
    retire_exception_classes();
    forget_lifetime_objects();
    for (auto *forget : forget_functions())
        forget();
    forget_static_types();
}

} // namespace

void abandon(void *p) noexcept {
    if (!p)
        return;
    try {
        abandoned().push_back(p);
    } catch (std::bad_alloc const &) {
        // Out of memory at exit: the object is only unreachable now, never freed either way.
    }
}

void forget_lifetime_objects() noexcept {
    for (lifetime_object *o = g_lifetime_objects; o; o = o->m_next) {
        abandon(o->m_object);
        o->m_object = nullptr;
    }
}

void forget_at_finalisation(void (*forget)() noexcept) noexcept {
    std::vector<void (*)() noexcept> &functions = forget_functions();
    bool known = false;
    for (auto *f : functions)
        known = known || f == forget;
    if (!known) {
        try {
            functions.push_back(forget);
        } catch (std::bad_alloc const &) {
            // Out of memory: that state is not forgotten, as before it was registered.
        }
    }
    watch_interpreter_lifetime();
}

void lifetime_object::keep(PyObject *o) noexcept {
    if (!m_listed) {
        m_next = g_lifetime_objects;
        g_lifetime_objects = this;
        m_listed = true;
    }
    m_object = o;
    watch_interpreter_lifetime();
}

PyObject *lifetime_name::make() noexcept {
    PyObject *o = compat::text_intern(m_text);
    if (o)
        m_object.keep(o);
    return o;
}

bool ready_static_type_in_lifetime(PyTypeObject &t, PyTypeObject *metatype,
                                   PyTypeObject *base) noexcept {
    std::vector<static_type_record> &records = static_types();
    bool recorded = false;
    for (static_type_record const &r : records)
        recorded = recorded || r.type == &t;
    if (!recorded) {
        try {
            records.push_back(static_type_record{&t, t});
        } catch (std::bad_alloc const &) {
            PyErr_NoMemory();
            return false;
        }
    }
    if (Py_TYPE(&t) == nullptr) {
        Py_INCREF(metatype);
        Py_SET_TYPE(&t, metatype);
    }
    t.tp_base = base;
    if (base && compat::keep_stale_subclass_entry(base, &t) < 0)
        return false;
    if (PyType_Ready(&t) < 0)
        return false;
    watch_interpreter_lifetime();
    return true;
}

unsigned finished_interpreter_lifetimes() noexcept {
    return g_finished;
}

void watch_interpreter_lifetime() noexcept {
    if (!g_watching && Py_IsInitialized())
        g_watching = Py_AtExit(&interpreter_finalised) == 0;
}

} // namespace quorl::python::detail

namespace quorl::python::converter::stl {

void require_interpreter_lifetime(unsigned long lifetime) {
    bool running = Py_IsInitialized() != 0;
    if (running && lifetime != 0) {
        if (compat::thread_holds_gil()) {
            running = interpreter_lifetime() == lifetime;
        } else {
            PyGILState_STATE state = PyGILState_Ensure();
            running = interpreter_lifetime() == lifetime;
            PyGILState_Release(state);
        }
    }
    if (!running)
        throw std::runtime_error("a function made from a Python callable was called after the "
                                 "interpreter it came from was finalised: the callable is gone");
}

} // namespace quorl::python::converter::stl
