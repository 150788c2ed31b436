// The reduce operation every wrapped class carries as __reduce__, rule by rule, on classes made
// by class_base and populated from Python.
#include "test_support.hpp"

#include <quorl/python/object/class_base.hpp>

namespace py = quorl::python;
using quorl_test::take_error;

namespace {

struct pickled_class : py::objects::class_base {
    using class_base::class_base;
};
// Each number gives a distinct C++ type, so every test in this file must pass `make_class` a
// number of its own to get a registration of its own.
template <int> struct tag {};

// Runs `source` with `cls` bound; returns the name `result`, or the error it raised.
struct outcome {
    // Stays None when the script fails or never binds `result`.
    py::object result;
    quorl_test::pending_error error;
};
// Every call gets new globals, but `cls` is the same class object, so whatever a script sets on
// the class is still there in the next call.
outcome run_with(py::object const &cls, char const *source) {
    py::handle<> globals(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    PyDict_SetItemString(globals.get(), "cls", cls.ptr());
    PyObject *r = PyRun_String(source, Py_file_input, globals.get(), globals.get());
    outcome o;
    if (!r) {
        o.error = take_error();
        return o;
    }
    Py_DECREF(r);
    // PyDict_GetItemString lends its reference. `borrowed` takes one of its own, so the value
    // outlives the globals.
    PyObject *value = PyDict_GetItemString(globals.get(), "result");
    if (value)
        o.result = py::object(py::borrowed(value));
    return o;
}

std::string repr(py::object const &o) {
    py::handle<> s(PyObject_Repr(o.ptr()));
    // The std::string copies the characters before `s` releases the object that holds them.
    return quorl::python::compat::text_as_utf8(s.get(), nullptr);
}

// The class is made while `in_module` is the current scope, and that is where the module part of
// its qualified name comes from, as in "pickmod.Plain".
template <int N> pickled_class make_class(char const *module_name, char const *name) {
    py::object m(py::handle<>(PyModule_New(module_name)));
    py::scope in_module(m);
    py::type_info types[] = {py::type_id<tag<N>>()};
    return pickled_class(name, 1, types, nullptr);
}

} // namespace

TEST(PickleReduce, RefusesClassesWithoutPicklingWithTheQualifiedName) {
    pickled_class cls = make_class<1>("pickmod", "Plain");
    auto o = run_with(cls, "cls().__reduce__()");
    EXPECT_EQ(o.error.type, "RuntimeError");
    EXPECT_EQ(o.error.message, "Pickling of \"pickmod.Plain\" instances is not enabled "
                               "(https://quorl.example/python/pickling)");

    pickled_class bare = make_class<2>("", "Bare");
    // With an empty `__module__` the message gives the class name alone, without a leading dot.
    o = run_with(bare, "cls.__module__ = ''\ncls().__reduce__()");
    EXPECT_EQ(o.error.message, "Pickling of \"Bare\" instances is not enabled "
                               "(https://quorl.example/python/pickling)");

    // An instance's false flag shadows the class's true one.
    cls.enable_pickling_(false);
    o = run_with(cls, "x = cls(); x.__safe_for_unpickling__ = 0\nx.__reduce__()");
    EXPECT_EQ(o.error.type, "RuntimeError");
    // The 0 was set on one instance only, so a new instance of the same class still pickles.
    o = run_with(cls, "result = cls().__reduce__()");
    EXPECT_EQ(repr(o.result), "(<class 'pickmod.Plain'>, ())");
}

TEST(PickleReduce, ResultsAsTabulated) {
    pickled_class cls = make_class<3>("pickmod", "Able");
    cls.enable_pickling_(false);
    // The rows cover an empty dictionary, which leaves out the third item, a filled one, which
    // becomes that item, and init arguments given as a list, which come back as a tuple. That row
    // keeps only the first two items because the third would show a lambda, whose repr contains an
    // address.
    struct row {
        char const *source;
        char const *expected;
    } rows[] = {
        {"result = cls().__reduce__()", "(<class 'pickmod.Able'>, ())"},
        {"x = cls(); x.a = 1\nresult = x.__reduce__()", "(<class 'pickmod.Able'>, (), {'a': 1})"},
        {"x = cls(); x.__getinitargs__ = lambda: [1, 2]\nresult = x.__reduce__()[:2]",
         "(<class 'pickmod.Able'>, (1, 2))"},
        {"x = cls(); x.__dict__.clear()\nresult = x.__reduce__()", "(<class 'pickmod.Able'>, ())"},
    };
    for (auto const &r : rows) {
        auto o = run_with(cls, r.source);
        EXPECT_EQ(o.error.type, "") << r.source << ": " << o.error.message;
        EXPECT_EQ(repr(o.result), r.expected) << r.source;
    }
    // The dictionary itself, not a copy, is the third item.
    auto o = run_with(cls, "x = cls(); x.a = 1\nresult = x.__reduce__()[2] is x.__dict__");
    EXPECT_EQ(o.result.ptr(), Py_True);
}

TEST(PickleReduce, GetstateAndTheDictionaryFlag) {
    pickled_class cls = make_class<4>("pickmod", "Stateful");
    cls.enable_pickling_(false);
    // Set on the class, so the later scripts in this test see this `__getstate__` too. The new
    // instance has an empty dictionary, and so nothing is demanded about who manages it.
    auto o = run_with(cls, "cls.__getstate__ = lambda self: 'state'\n"
                           "result = cls().__reduce__()");
    EXPECT_EQ(repr(o.result), "(<class 'pickmod.Stateful'>, (), 'state')");

    // Now the dictionary holds `a`, which `__getstate__` might leave out, so the operation refuses
    // until the flag says otherwise.
    o = run_with(cls, "x = cls(); x.a = 1\nx.__reduce__()");
    EXPECT_EQ(o.error.type, "RuntimeError");
    EXPECT_EQ(o.error.message, "Incomplete pickle support (__getstate_manages_dict__ not set)");

    // The flag counts by being present and not by its value: even False is enough.
    o = run_with(cls, "x = cls(); x.a = 1; x.__getstate_manages_dict__ = False\n"
                      "result = x.__reduce__()");
    EXPECT_EQ(repr(o.result), "(<class 'pickmod.Stateful'>, (), 'state')");

    // Passing true puts the flag on the class, so instances no longer need one of their own.
    cls.enable_pickling_(true);
    o = run_with(cls, "x = cls(); x.a = 1\nresult = x.__reduce__()");
    EXPECT_EQ(repr(o.result), "(<class 'pickmod.Stateful'>, (), 'state')");
}

// Recent Python 3 versions give `object` a `__getstate__` of its own. If that counted, this
// instance with a filled dictionary would be refused for lacking the flag; instead, its dictionary
// is the state.
TEST(PickleReduce, ObjectsOwnGetstateCountsAsAbsent) {
    pickled_class cls = make_class<5>("pickmod", "NoState");
    cls.enable_pickling_(false);
    auto o = run_with(cls, "x = cls(); x.a = 1\nresult = x.__reduce__()");
    EXPECT_EQ(repr(o.result), "(<class 'pickmod.NoState'>, (), {'a': 1})");
}

TEST(PickleReduce, FailuresOfTheStepsPropagate) {
    pickled_class cls = make_class<6>("pickmod", "Failing");
    cls.enable_pickling_(false);
    // Each row breaks a different step: calling `__getinitargs__`, turning its result into a
    // tuple, calling `__getstate__`, reading `__dict__`, and testing the truth of the flag. The
    // third row also sets the dictionary flag, because storing the lambda on the instance has
    // already filled its dictionary.
    struct row {
        char const *source;
        char const *type;
    } rows[] = {
        {"x = cls(); x.__getinitargs__ = lambda: 1 / 0\nx.__reduce__()", "ZeroDivisionError"},
        {"x = cls(); x.__getinitargs__ = lambda: 5\nx.__reduce__()", "TypeError"},
        {"x = cls(); x.__getstate_manages_dict__ = 1; x.__getstate__ = lambda: [][1]\n"
         "x.__reduce__()",
         "IndexError"},
        {"class S(cls):\n    __dict__ = property(lambda self: 7)\nS().__reduce__()", "TypeError"},
        {"class F(object):\n    def __bool__(self): raise KeyError('flag')\n    __nonzero__ = "
         "__bool__\n"
         "x = cls(); x.__safe_for_unpickling__ = F()\nx.__reduce__()",
         "KeyError"},
    };
    for (auto const &r : rows) {
        auto o = run_with(cls, r.source);
        EXPECT_EQ(o.error.type, r.type) << r.source << ": " << o.error.message;
    }
    EXPECT_FALSE(PyErr_Occurred());
}
