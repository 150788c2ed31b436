// Life support from C++: a patient lives exactly as long as its nurse, and nothing is left behind.
#include "test_support.hpp"

#include <quorl/python/object/life_support.hpp>

#include <algorithm>
#include <vector>

namespace py = quorl::python;
using quorl_test::run;
using quorl_test::take_error;

namespace {

// Records every weak reference and life-support object freed while a test runs, by wrapping the
// deallocation of the weak-reference type and the free function of the life-support type.
class free_recorder {
public:
    // The type is looked up first, so the throwaway link is made before either hook is in place
    // and the lists start empty. After that, each slot's present function is saved before the hook
    // replaces it, because the hook has to call that function to do the actual freeing.
    free_recorder() {
        s_life_support_type = ready_life_support();
        s_active = this;
        m_weakref_dealloc = _PyWeakref_RefType.tp_dealloc;
        s_weakref_dealloc = m_weakref_dealloc;
        // A slot holds a plain function pointer, so the lambda can't capture `this` and reaches
        // the recorder through the statics. The address is noted before the real deallocation
        // runs.
        _PyWeakref_RefType.tp_dealloc = [](PyObject *o) {
            s_active->m_freed_weakrefs.push_back(o);
            s_weakref_dealloc(o);
        };
        s_life_support_free = s_life_support_type->tp_free;
        s_life_support_type->tp_free = [](void *o) {
            s_active->m_freed_life_supports.push_back(o);
            s_life_support_free(o);
        };
    }
    // Both slots are put back before `s_active` is cleared, since a hook still installed after
    // that would go through a null pointer. The statics also mean that only one recorder may be
    // alive at a time.
    ~free_recorder() {
        _PyWeakref_RefType.tp_dealloc = m_weakref_dealloc;
        s_life_support_type->tp_free = s_life_support_free;
        s_active = nullptr;
    }
    // Compares addresses without following them, so `w` may already be a dangling pointer, as it
    // is when the tests ask.
    bool weakref_freed(PyObject *w) const { return contains(m_freed_weakrefs, w); }
    std::size_t life_supports_freed() const { return m_freed_life_supports.size(); }

private:
    template <class V, class P> static bool contains(V const &v, P p) {
        return std::find(v.begin(), v.end(), p) != v.end();
    }
    // The first link readies the type and fills its inherited slots; make one on a throwaway
    // nurse and find the type as that of its weak reference's callback.
    static PyTypeObject *ready_life_support() {
        py::object nurse = run("class N(object): pass\nresult = N()");
        py::object patient = run("result = object()");
        PyObject *link = py::objects::make_nurse_and_patient(nurse.ptr(), patient.ptr());
        EXPECT_NE(link, nullptr);
        // The callback has to be read while `nurse` is alive, because Python clears a weak
        // reference's callback when its referent dies. The type pointer stays usable after both
        // throwaway objects are gone.
        PyTypeObject *type = Py_TYPE(reinterpret_cast<PyWeakReference *>(link)->wr_callback);
        EXPECT_STREQ(type->tp_name, "Quorl.Python.life_support");
        return type;
    }

    static inline free_recorder *s_active = nullptr;
    static inline PyTypeObject *s_life_support_type = nullptr;
    static inline destructor s_weakref_dealloc = nullptr;
    static inline freefunc s_life_support_free = nullptr;
    destructor m_weakref_dealloc;
    std::vector<PyObject *> m_freed_weakrefs;
    std::vector<void *> m_freed_life_supports;
};

// Instances of an ordinary Python class accept weak references, which a link needs; a bare
// `object()` would not do as a nurse.
py::object new_nurse() {
    return run("class Nurse(object): pass\nresult = Nurse()");
}

Py_ssize_t weakref_count(py::object const &o) {
    py::object weakref(py::handle<>(PyImport_ImportModule("weakref")));
    return quorl::python::compat::read_ssize(weakref.attr("getweakrefcount")(o).ptr());
}

TEST(LifeSupport, NothingToDoReturnsTheNurseUnchanged) {
    py::object nurse = new_nurse();
    py::object patient = run("result = object()");
    Py_ssize_t nurse_refs = Py_REFCNT(nurse.ptr()), patient_refs = Py_REFCNT(patient.ptr());

    EXPECT_EQ(py::objects::make_nurse_and_patient(Py_None, patient.ptr()), Py_None);
    EXPECT_EQ(py::objects::make_nurse_and_patient(nurse.ptr(), nurse.ptr()), nurse.ptr());
    // The unchanged count also shows that the nurse comes back without a new reference, so the
    // caller must not release the result.
    EXPECT_EQ(Py_REFCNT(nurse.ptr()), nurse_refs);
    EXPECT_EQ(Py_REFCNT(patient.ptr()), patient_refs);
    EXPECT_EQ(weakref_count(nurse), 0);
    EXPECT_FALSE(PyErr_Occurred());
}

TEST(LifeSupport, PatientLivesUntilTheNurseDiesThenEverythingIsGone) {
    // Declared before the Python objects so that it is destroyed after them and the hooks cover
    // their whole lifetime.
    free_recorder recorder;
    py::object nurse = new_nurse();
    py::object patient = run("result = [1, 2, 3]");
    Py_ssize_t patient_refs = Py_REFCNT(patient.ptr());

    PyObject *link = py::objects::make_nurse_and_patient(nurse.ptr(), patient.ptr());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(PyWeakref_CheckRef(link));
    EXPECT_EQ(py::compat::weakref_referent(link), nurse.ptr());
    EXPECT_EQ(Py_REFCNT(link), 1) << "the returned reference is the only one";
    EXPECT_EQ(Py_REFCNT(patient.ptr()), patient_refs + 1);
    EXPECT_EQ(weakref_count(nurse), 1);

    // The link holds the patient alive when nobody else does.
    PyObject *raw_patient = patient.ptr();
    // This extra reference keeps the list readable after `patient` lets go. If the count starts at
    // P, the link makes it P + 1, this line P + 2, dropping `patient` P + 1 again, and the nurse's
    // death P. The last line of the test gives this reference back.
    Py_INCREF(raw_patient);
    patient = py::object();
    EXPECT_EQ(Py_REFCNT(raw_patient), patient_refs + 1) << "ours and the link's";

    nurse = py::object(); // the nurse dies
    EXPECT_EQ(Py_REFCNT(raw_patient), patient_refs) << "the link released its reference";
    // By now `link` points at freed memory, so it serves only as an address to look up.
    EXPECT_TRUE(recorder.weakref_freed(link));
    EXPECT_EQ(recorder.life_supports_freed(), 1u);
    EXPECT_FALSE(PyErr_Occurred());
    Py_DECREF(raw_patient);
}

TEST(LifeSupport, SeveralPatientsOnOneNurseAndOneNurseOfSeveral) {
    free_recorder recorder;
    py::object nurse_a = new_nurse(), nurse_b = new_nurse();
    py::object p1 = run("result = object()"), p2 = run("result = object()");
    Py_ssize_t r1 = Py_REFCNT(p1.ptr()), r2 = Py_REFCNT(p2.ptr());

    ASSERT_NE(py::objects::make_nurse_and_patient(nurse_a.ptr(), p1.ptr()), nullptr);
    ASSERT_NE(py::objects::make_nurse_and_patient(nurse_a.ptr(), p2.ptr()), nullptr);
    ASSERT_NE(py::objects::make_nurse_and_patient(nurse_b.ptr(), p1.ptr()), nullptr);
    // Python shares only weak references that have no callback, so two links on one nurse are two
    // separate objects.
    EXPECT_EQ(weakref_count(nurse_a), 2);
    EXPECT_EQ(Py_REFCNT(p1.ptr()), r1 + 2);

    // `nurse_a` held one link to each patient: `p1` goes from r1 + 2 to r1 + 1 and `p2` from r2 +
    // 1 to r2. The link from `nurse_b` to `p1` isn't touched.
    nurse_a = py::object();
    EXPECT_EQ(Py_REFCNT(p1.ptr()), r1 + 1);
    EXPECT_EQ(Py_REFCNT(p2.ptr()), r2);
    nurse_b = py::object();
    EXPECT_EQ(Py_REFCNT(p1.ptr()), r1);
    EXPECT_EQ(recorder.life_supports_freed(), 3u);
}

TEST(LifeSupport, NurseWithoutWeakReferencesFailsCleanly) {
    py::object patient = run("result = object()");
    Py_ssize_t patient_refs = Py_REFCNT(patient.ptr());
    // Integers, lists, tuples and instances of a class with empty `__slots__` have no room for a
    // weak reference list, so making the weak reference raises TypeError.
    for (char const *source : {"result = 12345678901", "result = [1]", "result = (1, 2)",
                               "class S(object):\n    __slots__ = ()\nresult = S()"}) {
        // A new recorder for each source starts the count at zero, so the 1 expected below belongs
        // to this attempt alone.
        free_recorder recorder;
        py::object nurse = run(source);
        EXPECT_EQ(py::objects::make_nurse_and_patient(nurse.ptr(), patient.ptr()), nullptr)
            << source;
        quorl_test::pending_error e = take_error();
        EXPECT_EQ(e.type, "TypeError") << source;
        EXPECT_NE(e.message.find("weak reference"), std::string::npos) << e.message;
        // The life-support object had taken hold of the patient before the weak reference failed;
        // freeing it must give that reference back.
        EXPECT_EQ(Py_REFCNT(patient.ptr()), patient_refs) << source;
        EXPECT_EQ(recorder.life_supports_freed(), 1u) << "the unused life-support object is freed";
    }
}

TEST(LifeSupport, CallbackCalledFromPythonIsRefusedAndChangesNothing) {
    free_recorder recorder;
    py::object nurse = new_nurse();
    py::object patient = run("result = object()");
    Py_ssize_t patient_refs = Py_REFCNT(patient.ptr());
    PyObject *link = py::objects::make_nurse_and_patient(nurse.ptr(), patient.ptr());
    ASSERT_NE(link, nullptr);

    // The script gets the callback from the link itself and tries it with no argument, None, the
    // link while its nurse is alive, a dead weak reference that isn't the link, and two arguments.
    // `dead` is dead at once because its referent is a temporary.
    py::object probe = run(R"(
import weakref
def probe(nurse):
    callback = weakref.getweakrefs(nurse)[0].__callback__
    outcomes = [type(callback).__name__]
    dead = weakref.ref(type('T', (), {})())
    for args in [(), (None,), (weakref.getweakrefs(nurse)[0],), (dead,), (dead, dead)]:
        try:
            callback(*args)
            outcomes.append('called')
        except TypeError:
            outcomes.append('refused')
    return outcomes
result = probe
)");
    py::object outcomes = probe(nurse);
    // One entry for the type's name and five for the calls.
    EXPECT_EQ(py::len(outcomes), 6);
    EXPECT_EQ(std::string(quorl::python::compat::text_as_utf8(PyList_GET_ITEM(outcomes.ptr(), 0),
                                                              nullptr)),
              "life_support");
    for (Py_ssize_t i = 1; i < 6; ++i)
        EXPECT_EQ(std::string(quorl::python::compat::text_as_utf8(
                      PyList_GET_ITEM(outcomes.ptr(), i), nullptr)),
                  "refused")
            << i;
    // The script's own references to the link ended with the call, so a count above 1 would mean
    // that a refused call had kept one.
    EXPECT_EQ(Py_REFCNT(link), 1);
    EXPECT_EQ(Py_REFCNT(patient.ptr()), patient_refs + 1);

    // The refused calls must leave the link in working order: the nurse's death still releases the
    // patient.
    nurse = py::object();
    EXPECT_EQ(Py_REFCNT(patient.ptr()), patient_refs);
    EXPECT_TRUE(recorder.weakref_freed(link));
}

TEST(LifeSupport, WeakReferenceKeptByPythonOutlivesTheLinkSafely) {
    free_recorder recorder;
    py::object nurse = new_nurse();
    py::object patient = run("result = object()");
    Py_ssize_t patient_refs = Py_REFCNT(patient.ptr());
    PyObject *link = py::objects::make_nurse_and_patient(nurse.ptr(), patient.ptr());
    ASSERT_NE(link, nullptr);
    // `borrowed` adds a reference, so the link has two: its own and this one. The nurse's death
    // drops the first and leaves exactly one.
    py::object kept(py::borrowed(link)); // Python code holding the weak reference, say
    nurse = py::object();
    EXPECT_EQ(Py_REFCNT(patient.ptr()), patient_refs);
    EXPECT_EQ(Py_REFCNT(link), 1);
    // A dead weak reference reports None as its referent. The life-support object is gone already,
    // since the weak reference gives up its callback when the nurse dies and not when it is freed
    // itself.
    EXPECT_EQ(py::compat::weakref_referent(link), Py_None);
    EXPECT_EQ(recorder.life_supports_freed(), 1u);
    kept = py::object();
    EXPECT_TRUE(recorder.weakref_freed(link));
}

} // namespace
