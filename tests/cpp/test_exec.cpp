// Code execution from an embedding program: no Python frame is running here.
#include "test_support.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace py = quorl::python;
using quorl_test::take_error;

TEST(Exec, DefaultNamespacesWithoutARunningFrameAreFreshDictionaries) {
    // Establishes the precondition: with no frame running there are no current globals to fall
    // back on.
    EXPECT_EQ(PyEval_GetGlobals(), nullptr);
    py::object three = py::eval("1 + 2");
    EXPECT_EQ(PyLong_AsLong(three.ptr()), 3);
    // Builtins are reachable from the fresh dictionary.
    EXPECT_EQ(PyLong_AsLong(py::eval("len('abcd')").ptr()), 4);
    // Each call gets its own dictionary: nothing persists between calls.
    py::exec("leftover = 1");
    EXPECT_THROW(py::eval("leftover"), py::error_already_set);
    EXPECT_EQ(take_error().type, "NameError");
}

TEST(Exec, ExplicitGlobalsAndLocals) {
    py::dict globals;
    py::exec("x = 1", globals);
    EXPECT_EQ(PyLong_AsLong(globals.get("x").ptr()), 1);

    py::dict g2, locals;
    g2["y"] = 5;
    // Names are read from either dictionary but assigned in locals: y = 5 comes from g2, and x =
    // 10 lands in locals. The later eval adds both to get 15.
    py::exec("x = y * 2", g2, locals);
    EXPECT_EQ(PyLong_AsLong(locals.get("x").ptr()), 10);
    EXPECT_TRUE(g2.get("x").is_none());
    EXPECT_EQ(PyLong_AsLong(py::eval("y + x", g2, locals).ptr()), 15);
}

TEST(Exec, InteractiveStatementGoesToTheDisplayHook) {
    py::dict g;
    // The right-hand side is evaluated first, so old receives the original hook before it is
    // replaced.
    py::exec("import sys\nshown = []\nsys.displayhook, old = shown.append, sys.displayhook", g);
    py::exec_statement("40 + 2", g);
    // The hook belongs to the whole interpreter and must be put back for later tests.
    py::exec("sys.displayhook = old", g);
    EXPECT_EQ(PyLong_AsLong(py::eval("shown[0]", g).ptr()), 42);
}

TEST(Exec, FailuresLeaveThePythonErrorPending) {
    EXPECT_THROW(py::eval("1 +"), py::error_already_set);
    EXPECT_EQ(take_error().type, "SyntaxError");
    EXPECT_THROW(py::import("no_module_by_this_name"), py::error_already_set);
    EXPECT_EQ(take_error().type, "ModuleNotFoundError");
    EXPECT_THROW(py::exec("raise OSError('x')"), py::error_already_set);
    EXPECT_EQ(take_error().type, "OSError");
}

TEST(Exec, MissingFileThrowsInvalidArgumentBeforeAnythingRuns) {
    try {
        py::exec_file("/nonexistent/dir/script.py");
        FAIL() << "no exception";
    } catch (std::invalid_argument const &e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/dir/script.py : no such file");
    }
    // The failure is a C++ exception alone, so no Python error may be left pending.
    EXPECT_FALSE(PyErr_Occurred());
}

TEST(Exec, FileRunsInTheGivenNamespace) {
    // mkstemp writes the chosen name into this buffer, so it has to be a modifiable array.
    char name[] = "/tmp/quorl_exec_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::FILE *f = fdopen(fd, "w");
    std::fputs("result = [i * i for i in range(4)]\n", f);
    // Closing flushes the text to disk, and exec_file would otherwise find an empty file. It also
    // closes fd.
    std::fclose(f);
    py::dict g;
    EXPECT_TRUE(py::exec_file(name, g).is_none());
    EXPECT_EQ(py::len(g.get("result")), 4);
    std::remove(name);
}

TEST(Exec, NoneAsTextIsATypeError) {
    // Adopting a borrowed reference does not check the type, which is how a str comes to hold
    // None. The functions taking text must therefore check it themselves.
    py::str none_text{py::borrowed(Py_None)};
    EXPECT_THROW(py::eval(none_text), py::error_already_set);
    auto e = take_error();
    EXPECT_EQ(e.type, "TypeError");
    EXPECT_EQ(e.message, "eval() source must be a string, not NoneType");
    EXPECT_THROW(py::import(none_text), py::error_already_set);
    EXPECT_EQ(take_error().type, "TypeError");
}

TEST(Import, GivesTheModuleObject) {
    py::object math = py::import("math");
    // In Python 3 floor returns an int, which PyFloat_AsDouble also accepts.
    EXPECT_EQ(PyFloat_AsDouble(math.attr("floor")(2.5).ptr()), 2.0);
    // Python keeps imported modules in sys.modules, so a second import yields the same object.
    EXPECT_EQ(py::import(std::string("math")).ptr(), math.ptr());
}
