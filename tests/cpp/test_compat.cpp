// The version-dependent helpers behave the same on every supported Python.
#include "test_support.hpp"

#include <quorl/python.hpp>

namespace py = quorl::python;
using quorl_test::run;

namespace {

// Raises a ValueError from Python code, so the error carries a traceback.
void raise_from_python() {
    PyObject *globals = PyDict_New();
    // The code runs in a fresh dictionary, so the builtins are supplied for the name ValueError to
    // resolve.
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    // Raising inside a called function puts real Python frames in the traceback. The null result
    // leaves the error set for the caller to take.
    PyObject *r = PyRun_String("def f():\n    raise ValueError('from f')\nf()\n", Py_file_input,
                               globals, globals);
    EXPECT_EQ(r, nullptr);
    Py_DECREF(globals);
}

} // namespace

TEST(Compat, RaisedExceptionIsTakenNormalisedWithItsTracebackAndRestored) {
    EXPECT_EQ(py::compat::take_raised_exception(), nullptr) << "nothing raised";
    raise_from_python();
    // The caller owns the returned exception. This reference is not released in the test but
    // handed back by the restoring call further down.
    PyObject *e = py::compat::take_raised_exception();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr) << "the indicator is cleared";
    EXPECT_TRUE(PyObject_TypeCheck(e, reinterpret_cast<PyTypeObject *>(PyExc_ValueError)));
    PyObject *traceback = PyException_GetTraceback(e);
    EXPECT_NE(traceback, nullptr) << "the traceback is the exception's __traceback__";
    Py_XDECREF(traceback);

    // A C error set without an instance is normalised too.
    PyErr_SetString(PyExc_KeyError, "k");
    PyObject *k = py::compat::take_raised_exception();
    ASSERT_NE(k, nullptr);
    // PyErr_SetString may leave only a type and a message in the indicator, so checking the
    // object's exact type proves that a real KeyError instance was built.
    EXPECT_EQ(Py_TYPE(k), reinterpret_cast<PyTypeObject *>(PyExc_KeyError));
    Py_DECREF(k);

    // After this call the indicator owns the reference. The pointer e is used afterwards only to
    // compare identity, while the exception is still alive.
    py::compat::restore_raised_exception(e); // steals
    ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    PyObject *again = py::compat::take_raised_exception();
    EXPECT_EQ(again, e) << "the same object comes back";
    traceback = PyException_GetTraceback(again);
    EXPECT_NE(traceback, nullptr);
    Py_XDECREF(traceback);
    // Releases the one reference that travelled from e through the indicator to again; releasing e
    // as well would be one too many.
    Py_DECREF(again);
    // Restoring null is allowed and leaves no error set.
    py::compat::restore_raised_exception(nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(Compat, PendingExceptionScopeRestoresTheErrorAfterCleanupCode) {
    PyErr_SetString(PyExc_OverflowError, "pending");
    {
        // Takes the pending error on construction and puts it back on destruction, so the inner
        // block decides when the error returns. The object cleanup is declared later and is
        // therefore destroyed first, while the indicator is still clear.
        py::compat::pending_exception_scope pending;
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        py::object cleanup = run("result = sum(range(4))"); // the API is usable here
        // range(4) gives 0 + 1 + 2 + 3 = 6.
        EXPECT_EQ(PyLong_AsLong(cleanup.ptr()), 6);
    }
    quorl_test::pending_error e = quorl_test::take_error();
    EXPECT_EQ(e.type, "OverflowError");
    EXPECT_EQ(e.message, "pending");
}

TEST(Compat, NotesAreAddedOnEveryVersion) {
    py::object exc = run("result = ValueError('v')");
    ASSERT_EQ(py::compat::add_note(exc.ptr(), "first"), 0);
    py::object note = run("result = 'second'");
    ASSERT_EQ(py::compat::add_note(exc.ptr(), note.ptr()), 0);
    py::object notes = exc.attr("__notes__");
    ASSERT_TRUE(PyList_Check(notes.ptr()));
    ASSERT_EQ(PyList_GET_SIZE(notes.ptr()), 2);
    EXPECT_STREQ(PyUnicode_AsUTF8(PyList_GET_ITEM(notes.ptr(), 0)), "first");
    // Identity, not equality: the note object itself is stored, and the second call appended to
    // the list that the first one had made.
    EXPECT_EQ(PyList_GET_ITEM(notes.ptr(), 1), note.ptr());

    // A note that is not a string is refused with -1 and a TypeError naming the type it was given.
    py::object number(1234567);
    EXPECT_EQ(py::compat::add_note(exc.ptr(), number.ptr()), -1);
    quorl_test::pending_error e = quorl_test::take_error();
    EXPECT_EQ(e.type, "TypeError");
    EXPECT_EQ(e.message, "note must be a str, not 'int'");

    // Here __notes__ already holds a string, so there is no list to append to; the call reports a
    // TypeError.
    py::object odd = run("e = ValueError()\ne.__notes__ = 'not a list'\nresult = e");
    EXPECT_EQ(py::compat::add_note(odd.ptr(), "x"), -1);
    EXPECT_EQ(quorl_test::take_error().type, "TypeError");
}

TEST(Compat, ImmortalityAndSoleReferences) {
    py::object fresh = run("result = [1, 2]");
    EXPECT_FALSE(py::compat::is_immortal(fresh.ptr()));
    // A raw new list has exactly one reference, the one held by this pointer.
    PyObject *own = PyList_New(0);
    EXPECT_TRUE(py::compat::is_sole_reference(own));
    Py_DECREF(own);
    // None is immortal exactly where the interpreter says so: its count then never moves.
    Py_ssize_t before = Py_REFCNT(Py_None);
    // On an immortal object this changes nothing, so whether the count moved tells how this
    // interpreter treats None without testing its version.
    Py_INCREF(Py_None);
    bool moved = Py_REFCNT(Py_None) != before;
    Py_DECREF(Py_None);
    EXPECT_EQ(py::compat::is_immortal(Py_None), !moved);
    EXPECT_FALSE(py::compat::is_sole_reference(Py_None));
}

TEST(Compat, WeakReferenceReferentAndDeath) {
    py::object target = run("class T: pass\nresult = T()");
    PyObject *ref = PyWeakref_NewRef(target.ptr(), nullptr);
    ASSERT_NE(ref, nullptr);
    // The result is not released here. Had the call added a reference, the target would survive
    // its release below and the death check would fail.
    EXPECT_EQ(py::compat::weakref_referent(ref), target.ptr());
    EXPECT_FALSE(py::compat::weakref_is_dead(ref));
    PyObject *strong = nullptr;
    EXPECT_EQ(PyWeakref_GetRef(ref, &strong), 1);
    EXPECT_EQ(strong, target.ptr());
    // PyWeakref_GetRef hands out a strong reference, which must go before the target is dropped or
    // the object would stay alive.
    Py_XDECREF(strong);
    target = py::object();
    EXPECT_TRUE(py::compat::weakref_is_dead(ref));
    // For a dead referent the result is 0, not an error, and the stale pointer left in strong is
    // overwritten with null.
    EXPECT_EQ(PyWeakref_GetRef(ref, &strong), 0);
    EXPECT_EQ(strong, nullptr);
    Py_DECREF(ref);
}

TEST(Compat, TypeDictionariesAndInstanceLayouts) {
    // object's dictionary, which a static built-in type keeps in the interpreter from 3.12.
    PyObject *dict = py::compat::type_dict(&PyBaseObject_Type);
    ASSERT_NE(dict, nullptr);
    EXPECT_NE(PyDict_GetItemString(dict, "__init__"), nullptr);
    // The dictionary comes back as a new reference, so the caller releases it.
    Py_DECREF(dict);

    py::object cls = run("class C: pass\nresult = C");
    auto *c = reinterpret_cast<PyTypeObject *>(cls.ptr());
    EXPECT_TRUE(py::compat::type_has_instance_dict(c));
    EXPECT_TRUE(py::compat::type_has_weakref_list(c));
    // Empty __slots__ on a class derived directly from object leaves its instances with neither a
    // dictionary nor weak reference support, the opposite of the plain class above.
    py::object slotted = run("class S: __slots__ = ()\nresult = S");
    auto *s = reinterpret_cast<PyTypeObject *>(slotted.ptr());
    EXPECT_FALSE(py::compat::type_has_instance_dict(s));
    EXPECT_FALSE(py::compat::type_has_weakref_list(s));
    EXPECT_FALSE(py::compat::type_has_managed_dict(s));
}
