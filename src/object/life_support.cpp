// "Quorl.Python.life_support": the weak-reference callback that keeps a patient alive for its
// nurse.
#include "python_compat.hpp"

#include <quorl/python/object/life_support.hpp>

#include "capi.hpp"
#include "life_support_internal.hpp"
#include "live_objects.hpp"

#include <quorl/python/detail/compat.hpp>

namespace quorl::python::objects {
namespace {

// One object per nurse/patient link. Its only owner is the weak reference on the nurse, whose
// callback it is; it dies with that weak reference or right after the callback has run.
struct life_support {
    PyObject_HEAD
        // Owned; null once the nurse has died.
        PyObject *patient;
    // The weak reference this object is the callback of, or null once the link is undone. It
    // stands for the reference make_nurse_and_patient returned, which the callback releases.
    // Knowing it lets the callback refuse calls that do not come from the nurse's death: Python
    // code can reach the callback (weakref.getweakrefs(nurse)[0].__callback__) and call it with
    // anything, and releasing an arbitrary argument would corrupt its reference count.
    PyObject *weakref;
};

// Reference cycles through a link (a patient that refers back to its nurse, a ring of links)
// are collected: the link shows the collector its patient, and a nurse of a wrapped class shows
// it the weak reference whose only reference the link holds (see instance_traverse). The
// collector then finds the whole cycle unreachable, clears the weak reference without calling
// back, and the link dies with the weak reference still recorded: it releases that reference here.
void life_support_dealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    auto *ls = reinterpret_cast<life_support *>(self);
    Py_CLEAR(ls->patient);
    if (PyObject *weakref = ls->weakref) {
        ls->weakref = nullptr;
        Py_DECREF(weakref);
    }
    Py_TYPE(self)->tp_free(self);
    detail::live_objects::destroyed(detail::live_objects::kind::life_support);
}

// The weak reference's one reference is shown exactly once: by the nurse while the weak
// reference refers to it, and by the link once the collector has detached it from a nurse found
// unreachable (otherwise the collector would see the detached weak reference as referred to
// from outside, think the whole cycle resurrected and keep it for ever).
int life_support_traverse(PyObject *self, visitproc visit, void *arg) {
    auto *ls = reinterpret_cast<life_support *>(self);
    Py_VISIT(ls->patient);
    if (ls->weakref && compat::weakref_is_dead(ls->weakref))
        Py_VISIT(ls->weakref);
    return 0;
}

// Called by the interpreter when the nurse dies, with the dead weak reference as the argument.
PyObject *life_support_call(PyObject *self, PyObject *args, PyObject * /*keywords*/) {
    auto *ls = reinterpret_cast<life_support *>(self);
    PyObject *weakref = ls->weakref;
    bool from_nurse_death = weakref && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 1 &&
                            PyTuple_GET_ITEM(args, 0) == weakref &&
                            compat::weakref_is_dead(weakref);
    if (!from_nurse_death) {
        PyErr_SetString(PyExc_TypeError,
                        "Quorl.Python.life_support is called only when its nurse dies");
        return nullptr;
    }
    ls->weakref = nullptr;
    // The patient may die now; clear the field first, its destruction can run Python code.
    Py_CLEAR(ls->patient);
    // The reference make_nurse_and_patient handed out. The interpreter holds the weak reference
    // for the duration of this call, so it is not freed under our feet.
    Py_DECREF(weakref);
    Py_RETURN_NONE;
}

PyTypeObject life_support_type_object = [] {
    PyTypeObject t = detail::static_type("Quorl.Python.life_support");
    t.tp_basicsize = sizeof(life_support);
    t.tp_itemsize = 0;
    t.tp_dealloc = &life_support_dealloc;
    t.tp_call = &life_support_call;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = &life_support_traverse;
    t.tp_free = &PyObject_GC_Del;
    return t;
}();

} // namespace

PyObject *make_nurse_and_patient(PyObject *nurse, PyObject *patient) {
    if (nurse == Py_None || nurse == patient)
        return nurse;

    if (!detail::ready_static_type(life_support_type_object, &PyType_Type, nullptr))
        return nullptr;

    auto *system = PyObject_GC_New(life_support, &life_support_type_object);
    if (!system)
        return nullptr;
    detail::live_objects::created(detail::live_objects::kind::life_support);
    system->patient = nullptr;
    system->weakref = nullptr;

    PyObject *weakref = PyWeakref_NewRef(nurse, reinterpret_cast<PyObject *>(system));

    // From here on the weak reference holds the only reference to the life-support object; when
    // the weak reference could not be made this destroys it.
    Py_DECREF(system);
    if (!weakref)
        return nullptr;

    Py_XINCREF(patient);
    system->patient = patient;
    system->weakref = weakref;
    PyObject_GC_Track(reinterpret_cast<PyObject *>(system));
    return weakref;
}

bool is_life_support_link(PyObject *weakref) noexcept {
    PyObject *callback = compat::weakref_callback(weakref);
    return callback && Py_TYPE(callback) == &life_support_type_object;
}

} // namespace quorl::python::objects
