// The object helpers and keyword calls from C++ with no Python code running: globals() and
// print() fall back to __main__ and the interpreter's builtins; iteration, calls and the wrappers'
// constructors keep every reference count as it was.
#include "test_support.hpp"

#include <string>

namespace py = quorl::python;
using quorl_test::counts_references;
using quorl_test::expect_python_error;
using quorl_test::run;

namespace {
// Passing the length on keeps embedded NULs, and the null check matters because building a
// std::string from a null pointer is undefined; a non-text object thus shows up as "<not text>" in
// a failed comparison.
std::string text(py::object const &o) {
    Py_ssize_t n = 0;
    char const *s = py::compat::text_as_utf8(o.ptr(), &n);
    return s ? std::string(s, static_cast<std::size_t>(n)) : std::string("<not text>");
}
} // namespace

// These checks run at compile time: a wrapper that gained a data member or a virtual function
// would stop the build, not fail a test.
TEST(ObjectHelpers, WrappersAreOnePointerWide) {
    static_assert(sizeof(py::set) == sizeof(PyObject *));
    static_assert(sizeof(py::frozenset) == sizeof(PyObject *));
    static_assert(sizeof(py::bytes) == sizeof(PyObject *));
    static_assert(sizeof(py::bytearray) == sizeof(PyObject *));
    static_assert(sizeof(py::memoryview) == sizeof(PyObject *));
    static_assert(sizeof(py::iterator<>) == sizeof(PyObject *));
    static_assert(sizeof(py::iterable) == sizeof(PyObject *));
    static_assert(sizeof(py::callable) == sizeof(PyObject *));
    static_assert(sizeof(py::none) == sizeof(PyObject *));
    static_assert(sizeof(py::ellipsis) == sizeof(PyObject *));
    static_assert(sizeof(py::type) == sizeof(PyObject *));
}

TEST(ObjectHelpers, GlobalsWithoutARunningFrameAreMains) {
    // PyEval_GetGlobals() returns null when no Python frame is running, which is the condition the
    // fallback depends on, so the test stops here if it does not hold.
    ASSERT_EQ(PyEval_GetGlobals(), nullptr);
    // PyImport_AddModule and PyModule_GetDict return borrowed references, so nothing is released
    // here.
    PyObject *main = PyImport_AddModule("__main__");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(py::globals().ptr(), PyModule_GetDict(main));
}

TEST(ObjectHelpers, PrintWithoutARunningFrameWritesToSysStdout) {
    py::object sys = py::import("sys");
    // This reference keeps the old stream alive while sys.stdout points at the writer, and lets it
    // be put back before the expectation reports anything.
    py::object saved = sys.attr("stdout");
    py::object writer = run("class Writer(object):\n"
                            "    def __init__(self): self.parts = []\n"
                            "    def write(self, text): self.parts.append(text)\n"
                            "result = Writer()");
    sys.attr("stdout") = writer;
    py::print("a", 1, py::arg("sep") = "+", py::arg("end") = ";");
    // With no arguments just the default end is written. The first call gives "a+1;", this one
    // "\n", and joining the parts makes the result independent of how the text was split into
    // writes.
    py::print();
    sys.attr("stdout") = saved;
    EXPECT_EQ(text(py::str("").attr("join")(writer.attr("parts"))), "a+1;\n");
}

TEST(ObjectHelpers, RangeForKeepsTheItemsCounts) {
    py::object item = run("result = object()");
    py::list items;
    items.append(item);
    items.append(item);
    // Taken after both appends, so the list's two references are already part of the baseline.
    Py_ssize_t before = Py_REFCNT(item.ptr());
    int seen = 0;
    for (py::object x : items) {
        EXPECT_EQ(x.ptr(), item.ptr());
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Py_REFCNT(item.ptr()), before);
    // Leaving the loop early releases the Python iterator and the item it held.
    for (py::object x : items) {
        (void)x;
        break;
    }
    EXPECT_EQ(Py_REFCNT(item.ptr()), before);
    // The iterators come from two different temporary lists, so they compare equal by being at the
    // end, not by sharing a container.
    EXPECT_TRUE(py::api::begin(py::list()) == py::api::end(py::list()));
}

TEST(ObjectHelpers, KeywordCallsKeepTheArgumentsCounts) {
    py::object f = run("result = lambda *a, **k: None");
    py::object value = run("result = object()");
    py::dict mapping;
    mapping["y"] = value;
    // The reference held by the mapping is counted in the baseline; what the calls below add must
    // be gone again afterwards.
    Py_ssize_t before = Py_REFCNT(value.ptr());
    // The same object travels by position, by keyword and through the unpacked mapping, so a leak
    // or an extra release on one of the three routes would shift the count.
    f(value, py::arg("x") = value, **mapping);
    EXPECT_EQ(Py_REFCNT(value.ptr()), before);
    // Here 'y' comes once as a keyword and once from the mapping. The call fails while its
    // arguments are being gathered, so the count below also covers the error path.
    auto error = expect_python_error([&] { f(py::arg("y") = 1, **mapping); });
    EXPECT_EQ(error.type, "TypeError");
    EXPECT_EQ(error.message, "<lambda>() got multiple values for keyword argument 'y'")
        << "a lambda made by run() has no __module__ of its own";
    EXPECT_EQ(Py_REFCNT(value.ptr()), before);
}

TEST(ObjectHelpers, CallErrorsNameCallablesThatAreNoFunctions) {
    py::object instance = run("class Callable(object):\n"
                              "    def __call__(self, **k): return k\n"
                              "result = Callable()");
    auto error = expect_python_error([&] { instance(py::arg("x") = 1, py::arg("x") = 2); });
    // An instance has neither __qualname__ nor __name__: its type names it.
    EXPECT_EQ(error.message, "Callable object got multiple values for keyword argument 'x'");
    py::dict k = py::extract<py::dict>(instance(py::arg("x") = 1))();
    EXPECT_EQ(py::len(k), 1);
}

TEST(ObjectHelpers, ConstructorsFromCppValues) {
    // The tuple is iterated like in Python's set(): 1, 1, 2 collapses to two members.
    EXPECT_EQ(py::len(py::set(py::make_tuple(1, 1, 2))), 2);
    EXPECT_TRUE(py::frozenset(py::make_tuple(3)).contains(3));
    // The explicit size carries the embedded NUL; measuring up to the terminator would give 1.
    EXPECT_EQ(py::bytes("a\0b", 3).size(), 3);
    EXPECT_EQ(py::bytes(std::string("xy")).view(), "xy");
    EXPECT_EQ(py::bytearray("q").string(), "q");
    // Integers act as lengths here: 0 gives an empty list and 2u a tuple of two slots.
    EXPECT_EQ(py::len(py::list(0)), 0);
    EXPECT_EQ(py::len(py::tuple(2u)), 2);
    EXPECT_TRUE(py::none().is_none());
    EXPECT_EQ(py::ellipsis().ptr(), Py_Ellipsis);
    // A default-constructed object holds None, so its type is NoneType.
    EXPECT_EQ(py::type::of(py::object()).ptr(), reinterpret_cast<PyObject *>(Py_TYPE(Py_None)));
    EXPECT_EQ(py::type::of<py::dict>().ptr(), reinterpret_cast<PyObject *>(&PyDict_Type));
    // The char counts as a number, its character code 97, and is not parsed as text.
    EXPECT_EQ(py::extract<long>(py::long_('a'))(), 97);
    py::object item = run("result = object()");
    if (counts_references(item.ptr())) {
        Py_ssize_t before = Py_REFCNT(item.ptr());
        {
            // The inner scope destroys the set, and with it the set's reference to the item,
            // before the count is compared.
            py::set s;
            s.add(item);
            EXPECT_TRUE(py::isinstance<py::set>(s) && s.contains(item));
        }
        EXPECT_EQ(Py_REFCNT(item.ptr()), before);
    }
}
