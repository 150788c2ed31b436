// An embedding program that starts, uses and finalises the interpreter several times over, with
// the runtime and the test modules loaded once for the whole process:
//
//     quorl_embed_reinit <module directory> [cycles]
//
// Each lifetime imports modules built with the library, calls their functions, makes instances
// of their classes (by value, shared, with lifetime links, in collected cycles, pickled),
// converts values both ways and catches translated C++ exceptions. Exits non-zero on any failure.
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace py = quorl::python;

namespace {

// The Python side of one lifetime: asserts what it computes, so a failure raises.
char const *const script = R"py(
import gc, pickle, weakref
import classes_shared_b as sb
if lifetime > 1:
    # classes_shared_a made these classes in an earlier lifetime and is not imported yet in this
    # one: a class of a finalised interpreter must not be handed out.
    try:
        sb.make_gadget(3)
    except TypeError as e:
        assert "gadget" in str(e) or "widget" in str(e), e
    else:
        raise AssertionError("an object of a finalised interpreter's class was made")
import classes_shared_a as sa
g = sb.make_gadget(3)
assert type(g) is sa.gadget and sb.kind_of(g) == "gadget" and sb.size_of(sb.grown(g)) == 4

import classes_basic as cb, classes_pickle as cp, gc_cycles as rg, callsupport_classes as cc

p = cb.point(3, 4)
assert p.norm() == 5.0 and (p + p).x == 6.0 and str(p) == "(3, 4)"
assert cb.make_counted(7).get() == 7 and cb.shared_value(cb.make_shared_thing(5)) == 5
try:
    cb.throws_in_constructor(-1)
except ValueError:
    pass
else:
    raise AssertionError("the constructor's exception was not translated")

# What the runtime makes once and keeps for the lifetime: the class of argument errors, the
# fallback of binary operators, the static property type, the type of an opaque pointer.
try:
    cb.point("x", "y")
except TypeError as e:
    assert type(e).__name__ == "ArgumentError" and "did not match" in str(e), e
    argument_error = type(e)
else:
    raise AssertionError("arguments that do not convert were accepted")
try:
    p + "text"
except TypeError:
    pass
else:
    raise AssertionError("the operator took an operand it has no overload for")
cb.point.made = lifetime
assert cb.point.made == lifetime and cb.point.dimensions == 2
import functions_def as fd
secret = fd.make_secret()
assert fd.read_secret(secret) == 42 and type(secret).__module__ == "Quorl.Python"
# Made in this lifetime, so never one an earlier lifetime saw (the program checks).
kept = [id(argument_error), id(type(secret)), id(vars(cb.point)["__reduce__"])]

q = pickle.loads(pickle.dumps(cp.point(1.5, 2.5)))
assert (q.x, q.y) == (1.5, 2.5)

nurse, ward = rg.Node(), rg.Node()
rg.hold(nurse, ward)
ward.back = nurse
n = rg.Node()
n.f = rg.make_defaulted(n)
watch = weakref.ref(ward)
del nurse, ward, n
gc.collect()
assert watch() is None
assert rg.Mode.fast == 1 and repr(rg.Mode.safe) == "gc_cycles.Mode.safe"

import sys
if sys.version_info[0] >= 3:
    # Not built for 2.7: native_enum binds to the enum module, and "exceptions" is the name of
    # 2.7's built-in module of the standard exceptions.
    import native_enum as ne, exceptions as ex
    assert ne.color_id(2) is ne.Color.green and ne.make_perm(6) == ne.Perm.read | ne.Perm.write
    assert pickle.loads(pickle.dumps(ne.Color.red)) is ne.Color.red
    try:
        ex.call_then_parse_error(lambda: 1 / 0, "after")
    except ex.ParseError as e:
        assert isinstance(e.__context__, ZeroDivisionError), e.__context__
    else:
        raise AssertionError("the C++ exception was not translated to its registered class")

class Circle(cc.Shape):
    def area(self):
        return 3.0
assert cc.area_of(Circle()) == 3.0 and cc.describe(Circle()) == "shape:3"
bag = cc.Bag()
for i in range(4):
    bag.add(i)
assert list(bag) == [0, 1, 2, 3]

# A callback stored in C++ outlives this lifetime; the next one replaces it, and the reference it
# holds to a finalised interpreter's object is dropped without touching that object.
# (datetime is not imported here: the interpreter leaks its module constants when it is
# initialised again.)
import stl_convert as sc
if lifetime > 1:
    # The callback stored in the last lifetime refers to that interpreter's object: calling it
    # now raises instead of running with it.
    try:
        sc.call_stored(1)
    except RuntimeError as e:
        assert "interpreter" in str(e) and "finalised" in str(e), e
    else:
        raise AssertionError("a callable of a finalised interpreter was called")
sc.store(abs)  # a callable that refers to nothing of this lifetime's objects
assert sc.call_stored(-lifetime) == lifetime
assert sc.vector_int((1, 2)) == [1, 2] and sc.map_str_int({"a": lifetime}) == {"a": lifetime}
)py";

// Shared by all lifetimes: a failed check does not stop the run, while an escaping exception ends
// it at once in main.
int failures = 0;

void check(bool ok, char const *what, int cycle) {
    if (!ok) {
        std::fprintf(stderr, "lifetime %d: %s failed\n", cycle, what);
        ++failures;
    }
}

// A function made from a Python callable of the latest lifetime (empty before the first).
std::function<int(int)> &earlier_callback() {
    static auto *f = new std::function<int(int)>;
    return *f;
}

// Calling a function whose callable belongs to a finalised interpreter throws, saying so; it
// neither crashes nor runs with that interpreter's objects.
void check_callback_gone(char const *when, int cycle) {
    if (!earlier_callback())
        return;
    try {
        earlier_callback()(3);
        check(false, when, cycle);
    } catch (std::runtime_error const &e) {
        std::string const what = e.what();
        check(what.find("interpreter") != std::string::npos &&
                  what.find("finalised") != std::string::npos,
              when, cycle);
    }
}

void lifetime(char const *module_dir, int cycle) {
    Py_InitializeEx(0);
    check_callback_gone("a callback of the previous lifetime called in this one", cycle);
    {
        py::object sys = py::import("sys");
        sys.attr("path").attr("insert")(0, module_dir);
        py::dict ns;
        ns["lifetime"] = cycle;
        py::exec(script, ns);
        // What the runtime keeps for a lifetime is made anew in each: objects of a finalised
        // interpreter are never freed, so none of this lifetime's can have an earlier address.
        static std::set<long> &earlier = *new std::set<long>;
        py::object kept = ns["kept"];
        for (Py_ssize_t i = 0; i < py::len(kept); ++i) {
            long const id = py::extract<long>(kept[i]);
            check(earlier.insert(id).second, "an object kept from an earlier lifetime", cycle);
        }

        // From C++: calls, instances and conversions through the same modules.
        py::object cb = py::import("classes_basic");
        py::object point = cb.attr("point")(6.0, 8.0);
        check(py::extract<double>(point.attr("norm")())() == 10.0, "point.norm from C++", cycle);
        py::object made = cb.attr("make_counted")(cycle);
        check(py::extract<int>(made.attr("get")())() == cycle, "make_counted from C++", cycle);
        py::list items;
        for (int i = 0; i < 5; ++i)
            items.append(i * cycle);
        ns["items"] = items;
        check(py::extract<long>(py::eval("sum(items)", ns))() == 10L * cycle, "sum of a C++ list",
              cycle);
        check(py::extract<std::string>(py::str(py::object(2.5)))() == "2.5", "str of a float",
              cycle);
        try {
            cb.attr("throws_in_constructor")(-1);
            check(false, "constructor exception from C++", cycle);
        } catch (py::error_already_set const &) {
            check(PyErr_ExceptionMatches(PyExc_ValueError) != 0, "ValueError from C++", cycle);
            PyErr_Clear();
        }

        // Uses a builtin, which a finalised interpreter no longer has. Its globals are a dict of
        // their own: the script's would keep this lifetime's instances alive past finalisation.
        earlier_callback() =
            py::extract<std::function<int(int)>>(py::eval("lambda x: len([0] * x)", py::dict()))();
        check(earlier_callback()(3) == 3, "a callback made in this lifetime", cycle);
    }
#if PY_MAJOR_VERSION >= 3
    check(Py_FinalizeEx() == 0, "Py_FinalizeEx", cycle);
#else
    Py_Finalize(); // 2.7's reports nothing
#endif
    check_callback_gone("a callback called after finalisation", cycle);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <module directory> [cycles]\n", argv[0]);
        return 2;
    }
    // At least two cycles are needed to reach the checks that compare a lifetime with an earlier
    // one; the default of 4 repeats them three times.
    int const cycles = argc > 2 ? std::atoi(argv[2]) : 4;
    // Counting starts at 1 because the script treats lifetime 1 as the one with no predecessor.
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        try {
            lifetime(argv[1], cycle);
        } catch (py::error_already_set const &) {
            std::fprintf(stderr, "lifetime %d: Python error:\n", cycle);
            // The interpreter is still running here, since the exception skipped Py_FinalizeEx, so
            // the traceback can be printed. Later cycles are not attempted, because they need a
            // finalised interpreter to start from.
            PyErr_Print();
            return 1;
        } catch (std::exception const &e) {
            std::fprintf(stderr, "lifetime %d: %s\n", cycle, e.what());
            return 1;
        }
    }
    if (failures)
        return 1;
    std::printf("%d interpreter lifetimes passed\n", cycles);
    return 0;
}
