// Runtime core from C++: handles, objects, the protocol, operators and scope.
#include "test_support.hpp"

#include <quorl/python.hpp>

#include <new>
#include <stdexcept>
#include <string>

namespace py = quorl::python;
using quorl_test::expect_python_error;
using quorl_test::run;
using quorl_test::take_error;

namespace {

// Raw interpreter counts. They are compared before and after an operation, which is meaningful
// just for objects whose count really moves, not for immortal ones.
Py_ssize_t refs(PyObject *o) {
    return Py_REFCNT(o);
}
Py_ssize_t refs(py::object const &o) {
    return Py_REFCNT(o.ptr());
}

TEST(Handle, AdoptionTags) {
    PyObject *raw = PyList_New(0);
    ASSERT_EQ(refs(raw), 1);
    {
        py::handle<> owner(raw); // takes over the new reference
        EXPECT_EQ(refs(raw), 1);
        // borrowed() marks a reference the handle does not own yet, so the handle adds its own and
        // the count goes from 1 to 2.
        py::handle<> extra(py::borrowed(raw));
        EXPECT_EQ(refs(raw), 2);
        py::handle<> copy = extra;
        EXPECT_EQ(refs(raw), 3);
        copy = copy; // self-assignment keeps the referent
        EXPECT_EQ(refs(raw), 3);
        copy.reset();
        EXPECT_TRUE(!copy);
        EXPECT_EQ(refs(raw), 2);
        // release() empties the handle without a decrement, so the count stays at 2 and the caller
        // now owes one Py_DECREF.
        PyObject *released = extra.release();
        EXPECT_EQ(released, raw);
        EXPECT_EQ(refs(raw), 2);
        Py_DECREF(released);
        // The count runs 2, then 1 after the Py_DECREF, 2 again here, and 1 once `owner` is
        // destroyed. Without this line the list would be freed at the closing brace and the check
        // below would read freed memory.
        Py_INCREF(raw); // keep it alive past `owner` for the check below
    }
    EXPECT_EQ(refs(raw), 1);
    Py_DECREF(raw);
}

TEST(Handle, NullNewReferenceThrowsButAllowNullIsEmpty) {
    // Set first because a C API failure comes as null plus a pending error; the handle just throws
    // and must leave this message in place.
    PyErr_SetString(PyExc_RuntimeError, "api failed");
    EXPECT_EQ(
        expect_python_error([] { py::handle<> h(static_cast<PyObject *>(nullptr)); }).message,
        "api failed");
    // allow_null turns the same null into an empty handle instead of an exception, for calls where
    // null is a valid answer.
    py::handle<> empty(py::allow_null(static_cast<PyObject *>(nullptr)));
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
}

TEST(Handle, AssignmentFromHandleOnlyTheOldReferentKeepsAlive) {
    // The list holds the only reference to its element; assigning the element's handle over the
    // list's handle must not free the element before it is taken.
    py::handle<> list(PyList_New(0));
    py::handle<> element(quorl::python::compat::text_from_string("payload"));
    PyList_Append(list.get(), element.get());
    // After the append the count is 2, one for the handle and one for the list. Releasing the
    // handle and dropping its reference leaves the list's.
    PyObject *raw_element = element.release();
    Py_DECREF(raw_element); // now only the list owns it
    py::handle<> alias(py::borrowed(PyList_GET_ITEM(list.get(), 0)));
    list = alias;
    EXPECT_STREQ(quorl::python::compat::text_as_utf8(list.get(), nullptr), "payload");
}

TEST(Object, DefaultIsNoneAndCountsBalance) {
    // Taken before any object exists here, since a default object holds a reference to None.
    Py_ssize_t none_before = refs(Py_None);
    {
        py::object o;
        EXPECT_EQ(o.ptr(), Py_None);
        EXPECT_TRUE(o.is_none());
        py::object copy(o);
        copy = copy;
        // From Python 3.12 None is immortal and its count does not move. Where it does, `o` and
        // `copy` add one each and the self-assignment adds nothing.
        if (quorl_test::counts_references(Py_None)) {
            EXPECT_EQ(refs(Py_None), none_before + 2);
        }
    }
    EXPECT_EQ(refs(Py_None), none_before);
}

TEST(Object, FromEmptyHandleThrowsWithoutSettingAnError) {
    py::handle<> empty;
    // Caught by hand because the point is the absence of a Python error: an empty handle carries
    // none, and the constructor must not invent one.
    try {
        py::object o(empty);
        FAIL() << "no exception";
    } catch (py::error_already_set const &) {
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}

TEST(Object, BuiltInValueConversions) {
    EXPECT_EQ(PyLong_AsLong(py::object(42).ptr()), 42);
    EXPECT_EQ(PyLong_AsLong(py::object(-7L).ptr()), -7);
    // Compared by identity: a C++ bool must become the True singleton and not the integer 1, which
    // would compare equal to it.
    EXPECT_EQ(py::object(true).ptr(), Py_True);
    EXPECT_EQ(PyFloat_AsDouble(py::object(2.5).ptr()), 2.5);
    // The explicit length keeps the embedded nul. Built from the literal alone the string would
    // end after "a", and the length check below expects 3.
    std::string with_nul("a\0b", 3);
    py::object text(with_nul);
    ASSERT_TRUE(quorl::python::compat::text_check(text.ptr()));
    EXPECT_EQ(quorl::python::compat::text_length(text.ptr()), 3);
}

TEST(Protocol, GetattrWithDefault) {
    py::object ns = run(R"(
class Weird(object):
    def __getattr__(self, name):
        if name == "type_error":
            raise TypeError("not an attribute error")
        if name == "sub":
            class Sub(AttributeError): pass
            raise Sub(name)
        raise AttributeError(name)
result = Weird()
)");
    py::object fallback(1234567); // not a shared small int
    // `fallback` is held once here; a returned default adds a reference that must be gone by the
    // end.
    Py_ssize_t before = refs(fallback);
    py::object got = py::api::getattr(ns, "missing", fallback);
    EXPECT_EQ(got.ptr(), fallback.ptr());
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // A subclass of AttributeError counts as a missing attribute too. This call also passes the
    // name as an object instead of a C string.
    EXPECT_EQ(py::api::getattr(ns, py::object("sub"), fallback).ptr(), fallback.ptr());
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // The default replaces a missing attribute alone; a different error raised during the lookup
    // must reach the caller.
    auto e = expect_python_error([&] { py::api::getattr(ns, "type_error", fallback); });
    EXPECT_EQ(e.type, "TypeError");
    EXPECT_EQ(e.message, "not an attribute error");
    // Rebinding to None drops the reference `got` held on the fallback, so the count can return to
    // its starting value.
    got = py::object();
    EXPECT_EQ(refs(fallback), before);
}

TEST(Protocol, CountsUnchangedOnSuccessAndFailure) {
    // Objects of their own, so that their counts move with these calls only: no one-character
    // string or small int, which the interpreter shares (and from 3.12 makes immortal).
    py::object d = run("result = {'counted key': 1}");
    // Equal to the dictionary's key but a separate object. Assigning to an existing key keeps the
    // key object already stored, so this one's count must not change.
    py::object key("counted key");
    py::object missing("missing key");
    py::object value(1234567);
    Py_ssize_t d0 = refs(d), k0 = refs(key), m0 = refs(missing), v0 = refs(value);
    {
        // The inner block ends the life of `got` before the counts are compared.
        py::object got = py::api::getitem(d, key);
        py::api::setitem(d, key, value);
        EXPECT_EQ(refs(value), v0 + 1); // now also held by the dict
        // Removes the entry and with it the dictionary's reference to `value`, taking its count
        // back to v0.
        py::api::delitem(d, key);
    }
    EXPECT_EQ(expect_python_error([&] { py::api::getitem(d, missing); }).type, "KeyError");
    EXPECT_EQ(expect_python_error([&] { py::api::delitem(d, missing); }).type, "KeyError");
    // Attribute names are not counted: the interpreter's type attribute cache keeps the last
    // names looked up.
    py::object name("no_such_attribute");
    EXPECT_EQ(expect_python_error([&] { py::api::getattr(d, name); }).type, "AttributeError");
    EXPECT_EQ(expect_python_error([&] { py::api::delattr(d, "nope"); }).type, "AttributeError");
    // A plain dict accepts no new attributes, so the call fails and must not keep the reference to
    // `value`.
    EXPECT_EQ(expect_python_error([&] { py::api::setattr(d, name, value); }).type,
              "AttributeError");
    EXPECT_EQ(refs(d), d0);
    EXPECT_EQ(refs(key), k0);
    // A KeyError carries the missing key as its argument, so this holds just when both errors
    // raised above have been released completely.
    EXPECT_EQ(refs(missing), m0);
    EXPECT_EQ(refs(value), v0);
}

TEST(Protocol, UnhashableKeyAndNonSequenceSlice) {
    py::object d = run("result = {}");
    py::object l = run("result = []");
    EXPECT_EQ(expect_python_error([&] { py::api::getitem(d, l); }).type, "TypeError");
    // d[l] builds a proxy and looks nothing up; the conversion to object performs the lookup and
    // raises.
    EXPECT_EQ(expect_python_error([&] { (void)py::object(d[l]); }).type, "TypeError");
    EXPECT_EQ(expect_python_error([&] { py::api::getslice(py::object(3), {}, {}); }).type,
              "TypeError");
}

TEST(Protocol, Slices) {
    py::object l = run("result = [0, 1, 2, 3, 4]");
    // Two empty bounds mean l[:], which for a list makes a new list of the same 5 elements.
    py::object copy = py::api::getslice(l, {}, {});
    EXPECT_NE(copy.ptr(), l.ptr());
    EXPECT_EQ(PyList_Size(copy.ptr()), 5);
    // l[1:3] = ["x"]; del l[:1]
    l.slice(1, 3) = run("result = ['x']");
    // The assignment above leaves [0, 'x', 3, 4]. An open start with end 1 covers index 0 alone,
    // so the delete leaves ['x', 3, 4].
    l.slice(py::_, 1).del();
    EXPECT_TRUE(static_cast<bool>(l == run("result = ['x', 3, 4]")));
    // A negative start counts from the end, as in Python: -2 in a list of 3 starts at index 1.
    py::object tail = l.slice(-2, py::_);
    EXPECT_TRUE(static_cast<bool>(tail == run("result = [3, 4]")));
}

TEST(Proxies, ReadWriteDeleteAndCall) {
    py::object ns =
        run("class Namespace(object):\n    def __init__(self): self.x = 1\nresult = Namespace()");
    EXPECT_EQ(PyLong_AsLong(py::object(ns.attr("x")).ptr()), 1);
    ns.attr("x") = 10;
    // Reads through the proxy, adds, and writes the result back to the attribute: 10 + 5 stores
    // 15.
    ns.attr("x") += 5;
    EXPECT_EQ(PyLong_AsLong(py::object(ns.attr("x")).ptr()), 15);
    ns.attr("x").del();
    EXPECT_EQ(expect_python_error([&] { (void)py::object(ns.attr("x")); }).type, "AttributeError");
    py::object l = run("result = [3, 1, 2]");
    // Fetches the bound method and calls it at once. Sorting works in place, so `l` is now [1, 2,
    // 3].
    l.attr("sort")();
    EXPECT_EQ(PyLong_AsLong(py::object(l[0]).ptr()), 1);
    l[0] = "first";
    EXPECT_STREQ(quorl::python::compat::text_as_utf8(py::object(l[0]).ptr(), nullptr), "first");
    // The list was ['first', 2, 3]; deleting index 1 leaves ['first', 3], hence a length of 2.
    l[1].del();
    EXPECT_EQ(py::len(l), 2);
}

TEST(Calls, FormatsAndFailures) {
    // Returns its positional arguments as a tuple, so the tuple's size shows how many arguments
    // arrived.
    py::object collect = run("def result(*a): return a");
    py::object seven = collect(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(PyTuple_Size(seven.ptr()), 7);
    py::object one = collect(py::object("only"));
    EXPECT_EQ(PyTuple_Size(one.ptr()), 1); // "(O)" makes a tuple even for one argument
    py::object nine = collect(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(PyTuple_Size(nine.ptr()), 9);
    py::object raiser = run("def result(x): raise LookupError(x)");
    py::object arg("why");
    Py_ssize_t before = refs(arg);
    // The raised LookupError holds `arg` as its argument. The count returns to `before` once the
    // error and the call's arguments have been released.
    auto e = expect_python_error([&] { raiser(arg); });
    EXPECT_EQ(e.type, "LookupError");
    EXPECT_EQ(refs(arg), before);
    EXPECT_EQ(expect_python_error([] { py::object(5)(); }).type, "TypeError");
    py::object kw = run("def result(*a, **k): return (a, k)");
    // Follows Python's f(*args, **kwargs) call syntax. In C++ the double star is the unary
    // operator* applied twice: once marks positional arguments, twice marks keyword arguments.
    py::object both = kw(*run("result = (1, 2)"), **run("result = {'z': 3}"));
    EXPECT_TRUE(static_cast<bool>(both == run("result = ((1, 2), {'z': 3})")));
}

TEST(Operators, DivisionOfObjectsIsFloorDivision) {
    py::object seven(7), two(2);
    // 7 / 2 gives the integer 3, as Python's // does; true division would give the float 3.5.
    EXPECT_EQ(PyLong_AsLong((seven / two).ptr()), 3);
    // Floor division of floats stays a float: 7.0 // 2.0 is 3.0.
    EXPECT_EQ(PyFloat_AsDouble((py::object(7.0) / py::object(2.0)).ptr()), 3.0);
}

TEST(Operators, ArithmeticComparisonAndMixedOperands) {
    py::object seven(7), two(2);
    EXPECT_EQ(PyLong_AsLong((seven % two).ptr()), 1);
    EXPECT_EQ(PyLong_AsLong((seven << 2).ptr()), 28);
    // The C++ value on the left is converted first, so operators work with the object on either
    // side.
    EXPECT_EQ(PyLong_AsLong((1 + seven).ptr()), 8);
    EXPECT_EQ(PyLong_AsLong((seven ^ 1).ptr()), 6);
    EXPECT_EQ((1 < seven).ptr(), Py_True);
    EXPECT_EQ((seven >= 8).ptr(), Py_False);
    EXPECT_EQ((seven != two).ptr(), Py_True);
    py::object odd = run(R"(
class Odd(object):
    def __eq__(self, other): return "not a bool"
result = Odd()
)");
    // A comparison returns whatever object __eq__ returned, without reducing it to a bool; callers
    // who need a bool must convert, as the other tests do with static_cast.
    py::object r = odd == seven;
    EXPECT_STREQ(quorl::python::compat::text_as_utf8(r.ptr(), nullptr), "not a bool");
    EXPECT_EQ(expect_python_error([&] { py::object("a") - seven; }).type, "TypeError");
}

TEST(Operators, InPlaceRebindsAndKeepsOldOnFailure) {
    py::object l = run("result = [1]");
    PyObject *same_list = l.ptr();
    // A list extends itself in place and returns itself, so the wrapper still points at the same
    // object.
    l += run("result = [2]");
    EXPECT_EQ(l.ptr(), same_list);
    EXPECT_EQ(py::len(l), 2);
    py::object i(1);
    PyObject *old = i.ptr();
    // An int is immutable, so the in-place operator returns a new object and the wrapper must be
    // rebound to it.
    i += 1000;
    EXPECT_NE(i.ptr(), old);
    EXPECT_EQ(PyLong_AsLong(i.ptr()), 1001);
    PyObject *before = i.ptr();
    // The new value is stored after the operation succeeds, so the failed addition leaves `i` on
    // its old object.
    EXPECT_EQ(expect_python_error([&] { i += "text"; }).type, "TypeError");
    EXPECT_EQ(i.ptr(), before);
    // In-place division floors as well: 1001 // 2 is 500.
    i /= 2;
    EXPECT_EQ(PyLong_AsLong(i.ptr()), 500);
}

TEST(Operators, TruthAndLen) {
    EXPECT_TRUE(static_cast<bool>(py::object(1)));
    EXPECT_TRUE(!py::object(0));
    EXPECT_TRUE(!py::object());
    py::object bad = run(R"(
class Bad(object):
    def __bool__(self): raise ValueError("no truth")
    __nonzero__ = __bool__
result = Bad()
)");
    // Python reports a failed truth test with -1, which is nonzero; it has to become an exception
    // and must not read as true.
    EXPECT_EQ(expect_python_error([&] { (void)static_cast<bool>(bad); }).message, "no truth");
    EXPECT_EQ(py::len(run("result = 'abc'")), 3);
    EXPECT_EQ(expect_python_error([] { py::len(py::object(3)); }).type, "TypeError");
}

// ---- exception translation -------------------------------------------------------------------

struct only_for_chain_test {};
// A type no translator in this file handles, so when thrown it travels up the chain to the handler
// registered below.
struct chain_marker {};
// Switches the blocking handler on and off. Nothing here unregisters that handler, so it stays in
// the chain after its test and must pass bodies through while this is false.
bool g_block_bodies = false;

TEST(Translation, StandardExceptionsBecomeTheirPythonErrors) {
    struct row {
        // A plain function pointer is enough because the throwing lambdas below capture nothing.
        void (*thrower)();
        char const *type;
        char const *message;
    };
    // out_of_range and invalid_argument derive from logic_error, which maps to RuntimeError. Their
    // rows therefore also check that the more specific translation wins. The thrown int has no
    // std::exception base and lands in the catch-all.
    row const rows[] = {
        {[] { throw std::out_of_range("out of range!"); }, "IndexError", "out of range!"},
        {[] { throw std::invalid_argument("bad value"); }, "ValueError", "bad value"},
        {[] { throw std::bad_alloc(); }, "MemoryError", ""},
        {[] { throw std::range_error("range error"); }, "RuntimeError", "range error"},
        {[] { throw std::logic_error("logic"); }, "RuntimeError", "logic"},
        {[] { throw 42; }, "RuntimeError", "unidentifiable C++ exception"},
        {[] { throw py::converter::positive_overflow(); }, "OverflowError",
         "bad numeric conversion: positive overflow"},
        {[] { throw py::converter::negative_overflow(); }, "OverflowError",
         "bad numeric conversion: negative overflow"},
    };
    for (row const &r : rows) {
        // True means an exception was caught and turned into a pending Python error, which
        // take_error() then reads; false, as below, means the body ran to its end.
        EXPECT_TRUE(py::handle_exception(r.thrower));
        auto e = take_error();
        EXPECT_EQ(e.type, r.type);
        EXPECT_EQ(e.message, r.message);
    }
    EXPECT_FALSE(py::handle_exception([] {}));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // error_already_set: the pending exception is left as it is.
    EXPECT_TRUE(py::handle_exception([] {
        PyErr_SetString(PyExc_KeyError, "kept");
        py::throw_error_already_set();
    }));
    EXPECT_EQ(take_error().type, "KeyError");
}

TEST(Translation, HandlerRegisteredLastIsConsultedFirst) {
    py::register_exception_translator<only_for_chain_test>(
        [](only_for_chain_test const &) { PyErr_SetString(PyExc_KeyError, "first"); });
    // Registered for the same C++ type as the one above. New handlers go in front, so this one
    // translates the exception and the earlier one never sees it.
    py::register_exception_translator<only_for_chain_test>(
        [](only_for_chain_test const &) { PyErr_SetString(PyExc_LookupError, "second"); });
    EXPECT_TRUE(py::handle_exception([] { throw only_for_chain_test{}; }));
    auto e = take_error();
    EXPECT_EQ(e.type, "LookupError");
    EXPECT_EQ(e.message, "second");
    // Other exceptions still reach the built-in clauses through the chain.
    EXPECT_TRUE(py::handle_exception([] { throw std::invalid_argument("through"); }));
    EXPECT_EQ(take_error().type, "ValueError");
}

TEST(Translation, HandlerThatDoesNotCallItsNodeStopsTheBody) {
    py::detail::register_exception_handler(
        [](py::detail::exception_handler const &next, py::detail::exception_body const &body) {
            if (g_block_bodies)
                return true;
            // Passing `body` to `next` is what continues the chain and finally runs the body;
            // returning without it skips both.
            return next(body);
        });
    bool ran = false;
    g_block_bodies = true;
    // True although nothing was thrown: the blocking handler's own return value reaches the
    // caller.
    EXPECT_TRUE(py::handle_exception([&] { ran = true; }));
    // Has to be reset before the next call to handle_exception, or that body and those of later
    // tests would be skipped as well.
    g_block_bodies = false;
    EXPECT_FALSE(ran);
    // It reported a translation but set nothing: the boundary gets a RuntimeError that says so
    // rather than the interpreter's bare SystemError.
    auto e = take_error();
    EXPECT_EQ(e.type, "RuntimeError");
    EXPECT_EQ(e.message, "a C++ exception translator set no Python exception");
    EXPECT_FALSE(py::handle_exception([&] { ran = true; }));
    EXPECT_TRUE(ran);
    // A handler that throws is caught by the built-in clauses.
    py::detail::register_exception_handler(
        [](py::detail::exception_handler const &next, py::detail::exception_body const &body) {
            // This handler was registered last and so wraps the rest of the chain; the marker
            // comes out of next(body) to this catch clause.
            try {
                return next(body);
            } catch (chain_marker const &) {
                throw std::out_of_range("rethrown by handler");
            }
        });
    // The marker becomes an out_of_range inside the handler, and the built-in clauses translate
    // that new exception, so the message is the handler's.
    EXPECT_TRUE(py::handle_exception([] { throw chain_marker{}; }));
    EXPECT_EQ(take_error().message, "rethrown by handler");
}

// ---- scope and module start-up ---------------------------------------------------------------

TEST(Scope, GuardsNestAndRestore) {
    // The restore checks at the end compare with null, so the test has to start without a scope.
    ASSERT_EQ(py::detail::current_scope, nullptr);
    EXPECT_TRUE(py::scope().is_none());
    py::object a = run("class Namespace(object): pass\nresult = Namespace()");
    py::object b = run("class Namespace(object): pass\nresult = Namespace()");
    // Taken before the guard exists, to show at the end that the guard gave back its reference.
    Py_ssize_t a0 = refs(a);
    {
        py::scope outer(a);
        EXPECT_EQ(py::detail::current_scope, a.ptr());
        {
            py::scope inner(b);
            EXPECT_EQ(py::detail::current_scope, b.ptr());
            // A scope made without arguments reports the current one and does not change it.
            EXPECT_EQ(py::scope().ptr(), b.ptr());
        }
        // Ending the inner guard restores the scope it replaced, `a`, and not the empty one.
        EXPECT_EQ(py::detail::current_scope, a.ptr());
    }
    EXPECT_EQ(py::detail::current_scope, nullptr);
    EXPECT_EQ(refs(a), a0);
}

#if defined(QUORL_PYTHON_DEBUG)
TEST(AssertionDeathTest, DebugBuildReportsTheInvariantText) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // in a plain fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched against what the dying process wrote to stderr, so both the abort and
    // its message are checked.
    EXPECT_DEATH(QUORL_PYTHON_ASSERT(1 + 1 == 3, "v == v2"), "assertion failed: v == v2");
}
#else
TEST(Assertion, ReleaseBuildDoesNotCheck) {
    // The condition is false, so reaching the end of the test is the check: outside debug builds
    // the macro must not stop the process.
    QUORL_PYTHON_ASSERT(false, "never checked");
}
#endif

} // namespace
