// Enumerations from C++: the registry links, to_python, scopes, and values whose numbers need
// more digits than the int header holds.
#include "test_support.hpp"

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/enum.hpp>

#include <climits>

namespace py = quorl::python;
using quorl_test::take_error;

namespace {

// The fixed underlying type long makes both extremes valid enumerators. They need more digits than
// an int object's header has room for.
enum class big : long { low = LONG_MIN, high = LONG_MAX, none = 0 };
enum class tiny { one = 1 };
enum class nameless { only = 3 };

struct big_enum : py::enum_<big> {
    using enum_::enum_;
    static PyObject *value_of(long v) {
        // The class pointer is filled in when the enumeration is created, so a big_enum must exist
        // before this is called.
        return to_python(py::converter::registered<big>::converters.m_python_class, v);
    }
};

py::object in_module(char const *name) {
    return py::object(py::handle<>(PyModule_New(name)));
}

std::string text(PyObject *o) {
    // The handle keeps the new Python string alive until its characters have been copied into the
    // returned std::string.
    py::handle<> s(PyObject_Str(o));
    return quorl::python::compat::text_as_utf8(s.get(), nullptr);
}
std::string representation(PyObject *o) {
    py::handle<> s(PyObject_Repr(o));
    return quorl::python::compat::text_as_utf8(s.get(), nullptr);
}

} // namespace

TEST(EnumBase, NamesSurviveEveryLongAndToPythonFindsNamedValues) {
    py::object m = in_module("limits");
    // The scope must be active before the enumeration is created: it receives the class and
    // supplies the "limits" prefix seen in the representations.
    py::scope here(m);
    big_enum e("big");
    e.value("low", big::low).value("high", big::high).value("none", big::none);

    py::converter::registration const &r = py::converter::registered<big>::converters;
    ASSERT_EQ(r.m_python_class, reinterpret_cast<PyTypeObject *>(e.ptr()));
    EXPECT_NE(r.m_to_python, nullptr);
    EXPECT_NE(r.m_rvalue_links, nullptr);

    for (long v : {LONG_MIN, LONG_MAX, 0L}) {
        py::handle<> value(big_enum::value_of(v));
        EXPECT_EQ(PyLong_AsLong(value.get()), v);
        EXPECT_EQ(text(value.get()), v == LONG_MIN ? "low" : v == LONG_MAX ? "high" : "none");
        EXPECT_EQ(representation(value.get()),
                  std::string("limits.big.") + (v == LONG_MIN   ? "low"
                                                : v == LONG_MAX ? "high"
                                                                : "none"));
        py::object attr = py::api::getattr(e, text(value.get()).c_str());
        // Identity, not just equality: converting a named number must return the very object
        // stored as the class attribute.
        EXPECT_EQ(attr.ptr(), value.get());
    }
    // Numbers without a name get a new object on each conversion. They print as the plain number
    // and are represented as the class called with it.
    for (long v : {LONG_MIN + 1, LONG_MAX - 1, 1L << 61}) {
        py::handle<> a(big_enum::value_of(v));
        py::handle<> b(big_enum::value_of(v));
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(PyLong_AsLong(a.get()), v);
        EXPECT_EQ(representation(a.get()), "limits.big(" + std::to_string(v) + ")");
        EXPECT_EQ(text(a.get()), std::to_string(v));
    }
    EXPECT_FALSE(PyErr_Occurred());
}

TEST(EnumBase, OutsideAnyScopeCreationFailsOnTheAssignment) {
    ASSERT_EQ(py::detail::current_scope, nullptr);
    // Without a scope the target is None, which accepts no new attributes, so storing the finished
    // class raises AttributeError.
    EXPECT_THROW(py::enum_<tiny>("tiny"), py::error_already_set);
    EXPECT_EQ(take_error().type, "AttributeError");
}

TEST(EnumBase, CreatedInAClassScopeItAndItsExportedValuesLandInTheClass) {
    py::object m = in_module("holder_module");
    py::scope in_m(m);
    // The format builds a name, an empty tuple of bases and an empty dictionary, so this is
    // type("Holder", (), {}).
    py::object cls = py::object(py::handle<>(
        PyObject_CallFunction(reinterpret_cast<PyObject *>(&PyType_Type), "s(){}", "Holder")));
    // The enumeration takes its module name from the enclosing class, so this must be set before
    // it is created.
    cls.attr("__module__") = py::object("holder_module");
    py::scope in_class(cls);
    py::enum_<tiny>("tiny", "Just one.").value("one", tiny::one).export_values();
    py::object tiny_class = cls.attr("tiny");
    // export_values puts the same value object into the enclosing scope, not a copy.
    EXPECT_EQ(py::object(cls.attr("one")).ptr(), py::object(tiny_class.attr("one")).ptr());
    EXPECT_EQ(representation(py::object(cls.attr("one")).ptr()), "holder_module.tiny.one");
    // The innermost scope receives the class, so the module around it stays untouched.
    EXPECT_FALSE(PyObject_HasAttrString(m.ptr(), "tiny"));
}

TEST(EnumBase, AScopeWithoutAModuleNameLeavesTheModuleToPython) {
    py::object m = in_module("");
    py::scope here(m);
    py::enum_<nameless> e("nameless");
    e.value("only", nameless::only);
    // The lookup returns a borrowed reference, or null without an error when the key is absent, so
    // nothing is released here.
    PyObject *module =
        PyDict_GetItemString(reinterpret_cast<PyTypeObject *>(e.ptr())->tp_dict, "__module__");
    // Python's type creation names the module (builtins when no frame runs); never "".
    if (module) {
        EXPECT_STRNE(quorl::python::compat::text_as_utf8(module, nullptr), "");
    }
    py::object only = e.attr("only");
    std::string r = representation(only.ptr());
    // Both forms are accepted, the bare name or one with a module prefix, because the prefix
    // depends on what Python chose.
    EXPECT_TRUE(r == "nameless.only" || r.size() > std::string("nameless.only").size()) << r;
    EXPECT_FALSE(PyErr_Occurred());
}
