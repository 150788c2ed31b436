// An embedding program that imports modules built with the library in the main interpreter and
// then tries them in sub-interpreters (Py_NewInterpreter):
//
//     quorl_embed_subinterpreter <module directory>
//
// The sub-interpreter's import must fail with ImportError saying why, whether or not the main
// interpreter imported the module first; the main interpreter keeps working, and a module it
// imports again after removing it from sys.modules is the namespace its body made, not a second
// run of the body. Exits non-zero on any failure.
#include <Python.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void check(bool ok, char const *what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", what);
        ++failures;
    }
}

// Runs `code` in the current interpreter's __main__; true when it raised nothing.
bool run(char const *code) {
    if (PyRun_SimpleString(code) != 0) {
        std::fprintf(stderr, "while running:\n%s\n", code);
        return false;
    }
    return true;
}

// Puts the module directory first on the current interpreter's sys.path.
void add_module_dir(char const *module_dir) {
    PyObject *path = PySys_GetObject("path"); // borrowed
    PyObject *dir = PyUnicode_FromString(module_dir);
    check(path && dir && PyList_Insert(path, 0, dir) == 0, "sys.path");
    Py_XDECREF(dir);
}

char const *const main_imports = R"py(
import classes_basic as cb, threads_import_a as ia
assert cb.point(3, 4).norm() == 5.0 and ia.a3() == 3
)py";

// In a sub-interpreter: classes_basic was imported by the main interpreter, threads_import_b
// never was; both are refused with the reason, and the interpreter stays usable.
char const *const sub_imports = R"py(
import sys
for name in ("classes_basic", "threads_import_b", "classes_basic"):
    try:
        __import__(name)
    except ImportError as e:
        message = str(e)
        assert name in message and "sub-interpreter" in message, message
        assert "shared by the whole process" in message, message
    else:
        raise AssertionError(name + " was imported in a sub-interpreter")
    assert name not in sys.modules
assert sum(range(10)) == 45
)py";

char const *const main_again = R"py(
import sys, gc
assert cb.point(6, 8).norm() == 10.0 and ia.a19() == 19
before = ia
del sys.modules["threads_import_a"]
import threads_import_a as again
assert again is not before and again.a5() == 5 and again.done
assert again.a5 is before.a5, "imported again: the body's namespace, the body did not run twice"
import threads_import_b as ib
assert ib.b7() == 7
gc.collect()
)py";

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <module directory>\n", argv[0]);
        return 2;
    }
    Py_InitializeEx(0);
    add_module_dir(argv[1]);
    check(run(main_imports), "imports in the main interpreter");

    PyThreadState *main_thread = PyThreadState_Get();
    for (int round = 0; round < 2; ++round) {
        PyThreadState *sub = Py_NewInterpreter();
        check(sub != nullptr, "Py_NewInterpreter");
        if (!sub)
            break;
        add_module_dir(argv[1]);
        check(run(sub_imports), "imports refused in a sub-interpreter");
        Py_EndInterpreter(sub);
        PyThreadState_Swap(main_thread);
    }

    check(run(main_again), "the main interpreter after the sub-interpreters");
    check(Py_FinalizeEx() == 0, "Py_FinalizeEx");
    if (failures)
        return 1;
    std::printf("sub-interpreter imports refused, main interpreter unaffected\n");
    return 0;
}
