// Override lookup, the StopIteration error and the input iterator over Python iterables, from C++.
#include "test_support.hpp"

#include <quorl/python/object/class_types.hpp>
#include <quorl/python/object/iterator_core.hpp>
#include <quorl/python/object/make_instance.hpp>
#include <quorl/python/object/stl_iterator_core.hpp>
#include <quorl/python/object/value_holder.hpp>
#include <quorl/python/override.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace py = quorl::python;
using quorl_test::run;
using quorl_test::take_error;

namespace {

// A C++ object owned by a Python object, as a holder would set it up.
struct owned_by_python : py::detail::wrapper_base {
    // The owner is handed over as a raw pointer, so the tests declare the Python instance before
    // this object and it is destroyed after it. Without `cls` the wrapped class is None.
    explicit owned_by_python(py::object const &owner, py::object const &cls = py::object())
        : m_class(cls) {
        py::detail::initialize_wrapper(owner.ptr(), this);
    }
    // Goes straight to the runtime's lookup, which `find_array` reaches only when the inline check
    // cannot answer.
    py::override find(char const *name) const { return get_override(name, wrapped()); }
    // The same with the name as a character array: the inline check of recorded decisions.
    template <std::size_t N> py::override find_array(char const (&name)[N]) const {
        return find_override(name, wrapped());
    }
    // Takes the wrapped class per call, so one instance and one name can be asked about against
    // different classes.
    template <std::size_t N>
    py::override find_array(char const (&name)[N], py::object const &cls) const {
        return find_override(name, reinterpret_cast<PyTypeObject *>(cls.ptr()));
    }
    // None becomes a null class. The lookup then has no function of the class's own to compare
    // with, so a bound method it finds counts as an override.
    PyTypeObject *wrapped() const {
        return m_class.is_none() ? nullptr : reinterpret_cast<PyTypeObject *>(m_class.ptr());
    }
    py::object m_class;
};

// Stands for a wrapped class: Base is "the wrapped class", Derived a Python subclass.
py::object classes() {
    // Derived reaches Base through Middle, so the lookup has to follow more than one step of
    // inheritance. Failing covers both kinds of failed lookup: its property raises ValueError, and
    // its `__getattr__` raises AttributeError for names that do not exist.
    return run(R"(
class Base(object):
    def f(self): return 'base'
    def g(self): return 'base g'
class Middle(Base):
    pass
class Derived(Middle):
    def f(self): return 'derived'
class Other(object):
    def f(self): return 'other'
class Failing(Base):
    @property
    def f(self): raise ValueError('property raised')
    def __getattr__(self, name): raise AttributeError(name)
result = dict(Base=Base, Middle=Middle, Derived=Derived, Other=Other, Failing=Failing)
)");
}

// The same hierarchy on the library's instance type, whose instances keep their dictionary at a
// fixed place as wrapped instances do (a plain Python class gives no fixed place).
py::object wrapped_classes() {
    // `release()` gives up the reference and the new handle takes it over, so the count stays
    // balanced.
    py::object base(
        py::handle<>(reinterpret_cast<PyObject *>(py::objects::class_type().release())));
    // The script yields a function, called at once with the instance type, because the class
    // statements need that type as a base. Base defines its own `__init__` so that instances are
    // made without running the inherited one.
    return run(R"(
def make(instance):
    class Base(instance):
        def __init__(self): pass
        def f(self): return 'base'
        def g(self): return 'base g'
    class Middle(Base):
        pass
    class Derived(Middle):
        def f(self): return 'derived'
    return dict(Base=Base, Middle=Middle, Derived=Derived)
result = make
)")(base);
}

// The text is copied into the std::string before `s` releases the Python string that owns the
// characters. The value goes through `str()`, so the integer 1 compares as "1".
std::string text_of(py::object const &o) {
    py::object s(py::handle<>(PyObject_Str(o.ptr())));
    return quorl::python::compat::text_as_utf8(s.ptr(), nullptr);
}

// In the second row the lookups of g on the instance's class and on the wrapped class both end at
// Base.g, so there is no override. In the third, Derived.f differs from Base.f, so there is one.
TEST(GetOverride, DecidesByWhereTheMethodComesFrom) {
    py::object cls = classes();
    py::object base = cls["Base"], middle = cls["Middle"], derived = cls["Derived"];

    struct row {
        py::object instance_class, wrapped_class;
        char const *name;
        bool overridden;
        char const *result;
    } rows[] = {
        {base, base, "f", false, ""},          // the class's own method
        {middle, middle, "g", false, ""},      // inherited from a base of the wrapped class
        {derived, base, "f", true, "derived"}, // a Python subclass replaces it
        {derived, base, "g", false, ""},       // ... but not this one
        {derived, middle, "f", true, "derived"},
        {base, base, "missing", false, ""}, // no such attribute
    };
    for (row const &r : rows) {
        // A fresh instance for each row keeps a row from seeing attributes or state left by
        // another.
        py::object instance = r.instance_class();
        owned_by_python w(instance, r.wrapped_class);
        py::override o = w.find(r.name);
        EXPECT_EQ(static_cast<bool>(o), r.overridden) << r.name;
        EXPECT_FALSE(PyErr_Occurred()) << r.name;
        // An empty override must not be called, since that raises an error of its own.
        if (r.overridden) {
            EXPECT_EQ(text_of(o().as<py::object>()), r.result);
        }
    }
}

// The interned names are cached by pointer, so a reused buffer hits the entry of its earlier text.
// The cached text is compared with the name, and a mismatch replaces the entry.
TEST(GetOverride, NameBufferReusedForAnotherNameIsNotConfused) {
    py::object cls = classes();
    py::object instance = cls["Derived"]();
    owned_by_python w(instance, cls["Base"]);
    char name[8] = "f";
    EXPECT_TRUE(w.find(name)); // Derived replaces f ...
    std::strcpy(name, "g");
    EXPECT_FALSE(w.find(name)); // ... but not g, asked for through the same buffer
    std::strcpy(name, "f");
    EXPECT_TRUE(w.find(name));
    // The class changed at run time: what it holds now is its own.
    cls["Derived"].attr("g") = run("result = lambda self: 'patched'");
    std::strcpy(name, "g");
    // Looking g up on Derived now gives the lambda while Base still gives its own g, so the two
    // differ and the bound lambda is returned.
    py::override o = w.find(name);
    ASSERT_TRUE(o);
    EXPECT_EQ(text_of(o().as<py::object>()), "patched");
    EXPECT_FALSE(PyErr_Occurred());
}

// Decisions recorded for names given as character arrays, asked again after whatever could make
// them wrong: the text in a reused buffer, another wrapped class, a change to a class, an instance
// attribute (set, then removed while the dictionary holds something else).
TEST(GetOverride, RecordedDecisionsAreCheckedAgainstWhatChangedSince) {
    // The hierarchy on the library's instance type is needed here: decisions are recorded only for
    // classes whose instances keep their dictionary at a fixed place.
    py::object cls = wrapped_classes();
    py::object middle = cls["Middle"], derived_class = cls["Derived"];
    py::object instance = derived_class();
    owned_by_python w(instance, cls["Base"]);
    char name[8] = "g";
    // The first round decides and records, and later rounds can be answered from the record. The
    // buffer and the literal differ in address and in array size, 8 and 2, but hold the same text.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(w.find_array(name)); // inherited from the wrapped class
        EXPECT_FALSE(w.find_array("g"));
    }
    std::strcpy(name, "f");
    // Only the absence of an override is recorded, so a found one is looked up afresh on each
    // call.
    EXPECT_TRUE(w.find_array(name));                // the same buffer: Derived replaces f
    // The wrapped class is part of a recorded decision. "No override" for f against Derived must
    // not answer the next question, where the wrapped class is Base and Derived.f does replace it.
    EXPECT_FALSE(w.find_array("f", derived_class)); // f is Derived's own there
    EXPECT_TRUE(w.find_array("f"));
    EXPECT_FALSE(w.find_array("f", derived_class));

    // Changing Middle also invalidates the version tag of its subclass Derived, so the decision
    // recorded for g no longer matches and is made again.
    middle.attr("g") = run("result = lambda self: 'middle'");
    py::override o = w.find_array("g");
    ASSERT_TRUE(o);
    EXPECT_EQ(text_of(o().as<py::object>()), "middle");
    // Deleting the attribute is another change to the class, after which the lookup ends at Base.g
    // again.
    ASSERT_EQ(PyObject_DelAttrString(middle.ptr(), "g"), 0);
    EXPECT_FALSE(w.find_array("g"));

    // Setting an instance attribute leaves the class and its tag alone; only the check of the
    // instance's dictionary can notice it. The lambda takes no argument because a function found
    // on the instance is not bound.
    instance.attr("g") = run("result = lambda: 'from the instance'");
    o = w.find_array("g");
    ASSERT_TRUE(o);
    EXPECT_EQ(text_of(o().as<py::object>()), "from the instance");
    ASSERT_EQ(PyObject_DelAttrString(instance.ptr(), "g"), 0);
    EXPECT_FALSE(w.find_array("g"));
    // With an entry in the dictionary the shortcut for an empty one does not apply, so the key
    // itself has to be looked up and found absent.
    instance.attr("other") = 1; // a dictionary that holds something else
    EXPECT_FALSE(w.find_array("g"));

    // Names too long for the inline comparison take the runtime's lookup.
    py::object long_named = run(R"(
def make(instance):
    class LongBase(instance):
        def __init__(self): pass
        def a_virtual_function_with_a_rather_long_name(self): return 'base'
    class LongDerived(LongBase):
        pass
    return (LongBase, LongDerived)
result = make
)")(cls["Base"].attr("__base__"));
    // Index 1 is LongDerived and index 0 is LongBase, the wrapped class. The function is inherited
    // unchanged at first.
    py::object derived = long_named[1]();
    owned_by_python lw(derived, long_named[0]);
    EXPECT_FALSE(lw.find_array("a_virtual_function_with_a_rather_long_name"));
    long_named[1].attr("a_virtual_function_with_a_rather_long_name") =
        run("result = lambda self: 'derived'");
    // The class changed after the answer above, so the earlier "no override" must not be repeated.
    EXPECT_TRUE(lw.find_array("a_virtual_function_with_a_rather_long_name"));
    EXPECT_FALSE(PyErr_Occurred());
}

// Finding no override changes no reference count; copies and moves of a found one keep its count
// balanced.
TEST(Override, EmptyOverrideHoldsNoReferenceAndCopiesBalance) {
    // The recordable hierarchy is used so that the second lookup of f can be answered from the
    // record, without making a bound method.
    py::object cls = wrapped_classes();
    py::object instance = cls["Base"]();
    owned_by_python w(instance, cls["Base"]);
    EXPECT_FALSE(w.find_array("f"));                  // decided (and recorded) once
    EXPECT_TRUE(py::override().callable().is_none()); // the None it hands out, made once
    Py_ssize_t const none_before = Py_REFCNT(Py_None);
    {
        // The inner block ends the lives of the override, its copy and its moved copy before the
        // count is read again.
        py::override empty = w.find_array("f");
        py::override copy = empty;
        py::override moved = std::move(copy);
        EXPECT_EQ(Py_REFCNT(Py_None), none_before);
        EXPECT_FALSE(empty);
        EXPECT_TRUE(empty.callable().is_none());
        EXPECT_TRUE(py::override(py::object()).callable().is_none());
    }
    EXPECT_EQ(Py_REFCNT(Py_None), none_before);

    py::object callable = run("result = lambda: 'set'");
    instance.attr("f") = callable;
    // Taken after the attribute is set, so the reference held by the instance's dictionary is
    // already included.
    Py_ssize_t const before = Py_REFCNT(callable.ptr());
    {
        py::override found = w.find_array("f");
        ASSERT_TRUE(found);
        EXPECT_EQ(found.callable().ptr(), callable.ptr());
        py::override copy = found;
        py::override moved = std::move(found);
        EXPECT_FALSE(found); // NOLINT: a moved-from override is empty
        // Base's own g gives an empty override, so the assignments below cover filling an empty
        // target and then replacing a held callable.
        py::override target = w.find_array("g");
        target = copy;
        target = std::move(moved);
        // Assigning to itself must not lose the callable; the call on the next line would fail if
        // it did.
        target = target;
        EXPECT_EQ(text_of(target().as<py::object>()), "set");
    }
    // The two copies, the moves and the target are gone by now, so an extra or missing release
    // would show as a different count.
    EXPECT_EQ(Py_REFCNT(callable.ptr()), before);
}

TEST(GetOverride, InstanceAttributesAndForeignMethodsAreOverrides) {
    py::object cls = classes();
    py::object instance = cls["Base"]();
    owned_by_python w(instance, cls["Base"]);

    instance.attr("f") = run("result = lambda: 'from the instance'");
    // The attribute is a plain function and not a bound method, which is enough to make it an
    // override without comparing it with the class's own.
    py::override o = w.find("f");
    ASSERT_TRUE(o);
    EXPECT_EQ(text_of(o().as<py::object>()), "from the instance");

    // A bound method of another object set on the instance is not the class's own.
    py::object other = cls["Other"]();
    // This is a bound method, so its type does not settle the matter; it counts because the object
    // it is bound to is `other` and not the owner.
    instance.attr("f") = other.attr("f");
    o = w.find("f");
    ASSERT_TRUE(o);
    EXPECT_EQ(text_of(o().as<py::object>()), "other");

    // A plain value counts too; calling it is the caller's business.
    instance.attr("g") = 7;
    // The integer is returned as an override because it is not a bound method; the lookup does not
    // test whether it can be called.
    EXPECT_TRUE(w.find("g"));
}

TEST(GetOverride, FailedLookupMeansNoOverrideAndLeavesNoErrorPending) {
    py::object cls = classes();
    py::object instance = cls["Failing"]();
    // Failing defines `__getattr__`, so it does not use the generic attribute lookup and the
    // shortcut for the class's own methods is skipped.
    owned_by_python w(instance, cls["Base"]);

    EXPECT_FALSE(w.find("missing")); // AttributeError from __getattr__
    EXPECT_FALSE(PyErr_Occurred());

    // The property's ValueError goes to the unraisable hook, not into the next call.
    py::object hook = run(R"(
import sys
seen = []
def hook(u): seen.append(type(u.exc_value).__name__)
result = (hook, seen)
)");
    py::object sys_module(py::handle<>(PyImport_ImportModule("sys")));
    // The hook is process-wide state shared with the other tests. It is put back right after the
    // lookup, before the expectations run.
    py::object saved = sys_module.attr("unraisablehook");
    sys_module.attr("unraisablehook") = hook[0];
    py::override o = w.find("f");
    sys_module.attr("unraisablehook") = saved;
    EXPECT_FALSE(o);
    EXPECT_FALSE(PyErr_Occurred());
    // The hook ran exactly once, for the property; the AttributeError of the earlier lookup was
    // cleared without being reported.
    EXPECT_EQ(py::len(hook[1]), 1);
    EXPECT_EQ(text_of(hook[1][0]), "ValueError");
}

// A C++ object built inside a wrapped instance by its holder is attached to that instance.
struct counter_wrap : py::detail::wrapper_base {
    // Has the shape of an overridable virtual function: ask for an override, convert its result to
    // int, and otherwise fall back to the C++ answer, 1.
    int bump(PyTypeObject *cls) const {
        if (py::override o = get_override("bump", cls))
            return o();
        return 1;
    }
};

TEST(GetOverride, HolderAttachesTheOwnerOfAWrapperObject) {
    // Calling the metatype with a name, bases and a dictionary makes a class just as a class
    // statement would. Counter gets no `bump` of its own, so a plain instance has nothing to find.
    py::object meta(
        py::handle<>(reinterpret_cast<PyObject *>(py::objects::class_metatype().release())));
    py::object base(
        py::handle<>(reinterpret_cast<PyObject *>(py::objects::class_type().release())));
    py::object wrapped = meta("Counter", py::make_tuple(base), py::dict());
    py::object derived = run(R"(
def derive(base):
    class Derived(base):
        def bump(self): return 10
    return Derived
result = derive
)")(wrapped);
    for (py::object cls : {wrapped, derived}) {
        auto *type = reinterpret_cast<PyTypeObject *>(cls.ptr());
        // Unlike `owned_by_python`, nothing in this test attaches the owner; building the holder
        // inside the instance has to do it.
        py::object instance(py::handle<>(
            py::objects::make_instance_of<py::objects::value_holder<counter_wrap>>(type)));
        auto *held = static_cast<counter_wrap *>(
            py::objects::find_instance_impl(instance.ptr(), py::type_id<counter_wrap>()));
        // An assertion and not an expectation, because the pointer is dereferenced below.
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(py::detail::wrapper_owner(held), instance.ptr());
        // The wrapped class passed is Counter for both instances. For the derived one `bump` is
        // found on the Python subclass and gives 10; for the other the lookup finds no attribute
        // and 1 is returned.
        EXPECT_EQ(held->bump(reinterpret_cast<PyTypeObject *>(wrapped.ptr())),
                  cls.ptr() == derived.ptr() ? 10 : 1);
    }
}

// With no owner the lookup returns before its first Python call, so it neither clears nor replaces
// an error that is already pending.
TEST(GetOverride, UnownedObjectDoesNotTouchPython) {
    struct unowned : py::detail::wrapper_base {
        py::override find() const { return get_override("f", nullptr); }
    } w;
    PyErr_SetString(PyExc_KeyError, "left alone");
    EXPECT_FALSE(w.find());
    // The quotes belong to the message: the text of a KeyError is the repr of its key.
    EXPECT_EQ(take_error().message, "'left alone'");
    EXPECT_EQ(py::detail::wrapper_owner(&w), nullptr);
}

TEST(GetOverride, CopiesDoNotInheritTheOwner) {
    py::object cls = classes();
    py::object instance = cls["Derived"]();
    owned_by_python original(instance, cls["Base"]);
    EXPECT_EQ(py::detail::wrapper_owner(&original), instance.ptr());

    owned_by_python copy(original);
    py::object other = cls["Base"]();
    owned_by_python target(other, cls["Base"]);
    // Assignment copies the wrapped class but must leave the owner alone. Had it taken the Derived
    // instance along, the lookup of f on `target` would find an override.
    target = original;
    EXPECT_EQ(py::detail::wrapper_owner(&target), other.ptr());
    EXPECT_FALSE(target.find("f"));
    EXPECT_TRUE(original.find("f"));
}

TEST(GetOverride, RaisingOverridePropagates) {
    py::object instance =
        run("class C(object):\n    def f(self): raise KeyError('inside')\nresult = C()");
    // With None as the wrapped class there is no own function to compare, so C's f counts as an
    // override although C is the instance's own class.
    owned_by_python w(instance, py::object());
    py::override o = w.find("f");
    ASSERT_TRUE(o);
    // Finding the override succeeds and only the call throws; the KeyError stays pending for
    // `take_error` to read.
    EXPECT_THROW(o(), py::error_already_set);
    EXPECT_EQ(take_error().type, "KeyError");
}

TEST(Override, ResultConvertsToTheVirtualFunctionsResultType) {
    py::object f = run(R"(
def f(kind):
    return {'int': 7, 'text': 'seven', 'float': 2.5, 'none': None, 'list': [1]}[kind]
result = f
)");
    py::override o(f);
    // The declared type of the variable picks the conversion, as the return type does in a virtual
    // function that returns the call's result.
    int i = o("int");
    EXPECT_EQ(i, 7);
    std::string text = o("text");
    EXPECT_EQ(text, "seven");
    double d = o("float");
    EXPECT_EQ(d, 2.5);
    py::object list = o("list");
    EXPECT_EQ(py::len(list), 1);
    // The None is dropped unconverted, so no conversion error can arise from it.
    o("none"); // a void function ignores the result
    // The explicit `as<long>()` names the type where no declared type would choose it.
    auto as_long = [&](char const *kind) { return o(kind).as<long>(); };
    EXPECT_EQ(as_long("int"), 7);
    EXPECT_FALSE(PyErr_Occurred());
}

TEST(Override, ResultOfTheWrongTypeRaisesTypeErrorWithoutLeaking) {
    py::object value = run("result = ['not', 'an', 'int']");
    py::object f = run("def make(v):\n    return lambda: v\nresult = make");
    py::override o(f(value));
    // Read after the lambda is made, so the reference it keeps to the list is part of the starting
    // count.
    Py_ssize_t refs = Py_REFCNT(value.ptr());
    // The call itself succeeds and returns the list; the conversion to int is what throws, and it
    // must still release the result.
    EXPECT_THROW((void)o().as<int>(), py::error_already_set);
    quorl_test::pending_error e = take_error();
    EXPECT_EQ(e.type, "TypeError");
    EXPECT_NE(e.message.find("list"), std::string::npos) << e.message;
    EXPECT_EQ(Py_REFCNT(value.ptr()), refs) << "the result is released";
    EXPECT_THROW((void)o().as<std::string>(), py::error_already_set);
    EXPECT_EQ(take_error().type, "TypeError");
    EXPECT_EQ(Py_REFCNT(value.ptr()), refs);
}

TEST(Override, CallingAMissingOverrideIsCallingAPureVirtual) {
    // Braces are needed: with parentheses this line would declare a function named `none`.
    py::override none{py::object()};
    EXPECT_FALSE(none);
    // The arguments make no difference, since there is nothing to pass them to.
    EXPECT_THROW(none(1, 2), py::error_already_set);
    quorl_test::pending_error e = take_error();
    EXPECT_EQ(e.type, "RuntimeError");
    EXPECT_EQ(e.message, "Pure virtual function called");
}

// The result is kept in a variable so that it can be converted twice. The first conversion uses it
// up, and the second raises RuntimeError.
TEST(Override, ResultConvertsOnlyOnce) {
    py::override o(run("result = lambda: 3"));
    py::detail::method_result r = o();
    EXPECT_EQ(r.as<int>(), 3);
    EXPECT_THROW((void)r.as<int>(), py::error_already_set);
    EXPECT_EQ(take_error().type, "RuntimeError");
}

TEST(StopIteration, SetsStopIterationWithNoneAndThrows) {
    EXPECT_THROW(py::objects::stop_iteration_error(), py::error_already_set);
    // Takes the exception out of the thread state, so no error is left pending for later tests.
    // The reference is owned here and released at the end.
    PyObject *raised = py::compat::take_raised_exception();
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(Py_TYPE(raised), reinterpret_cast<PyTypeObject *>(PyExc_StopIteration));
    PyObject *value = PyObject_GetAttrString(raised, "value");
    // Only the pointer is compared, so the value may be released afterwards, and the release
    // accepts null in case the attribute lookup failed.
    EXPECT_EQ(value, Py_None) << "the value is None";
    Py_XDECREF(value);
    Py_DECREF(raised);
}

TEST(IdentityFunction, ReturnsItsOneArgumentAndRefusesOtherCounts) {
    py::object const &identity = py::objects::identity_function();
    EXPECT_EQ(&identity, &py::objects::identity_function()) << "one process-wide object";
    // Override lookup reads this type from the same object to recognise the library's functions as
    // ones that bind like methods.
    EXPECT_STREQ(Py_TYPE(identity.ptr())->tp_name, "Quorl.Python.function");

    py::object x = run("result = object()");
    Py_ssize_t refs = Py_REFCNT(x.ptr());
    {
        py::object same = identity(x);
        EXPECT_EQ(same.ptr(), x.ptr());
        // The one extra reference is the one `same` holds; the call keeps none of its own.
        EXPECT_EQ(Py_REFCNT(x.ptr()), refs + 1);
    }
    EXPECT_EQ(Py_REFCNT(x.ptr()), refs);

    py::object probe = run(R"(
def probe(f):
    out = []
    for args, kwargs in [((), {}), ((1, 2), {}), ((), {'x': 1}), ((1,), {'x': 1})]:
        try:
            f(*args, **kwargs)
            out.append('called')
        except TypeError as e:
            out.append(type(e).__name__)
    return out
result = probe
)");
    // The four calls pass no argument, two positional ones, a keyword alone, and one positional
    // with a keyword.
    py::object outcomes = probe(identity);
    ASSERT_EQ(py::len(outcomes), 4);
    for (Py_ssize_t i = 0; i < 4; ++i)
        EXPECT_EQ(text_of(outcomes[i]), "ArgumentError") << i;
    // Used as a method, it returns the instance it is looked up on.
    py::object cls = run("class C(object): pass\nresult = C");
    // Stored on the class, the function binds on lookup, so the instance becomes its one argument
    // and comes back.
    cls.attr("__iter__") = identity;
    py::object instance = cls();
    EXPECT_EQ(instance.attr("__iter__")().ptr(), instance.ptr());
    EXPECT_FALSE(PyErr_Occurred());
}

// Construction already fetches the first item, which is why the loop tests and reads before it
// increments. The default-constructed iterator serves as the end.
std::vector<std::string> walk(py::object const &iterable) {
    std::vector<std::string> items;
    py::objects::stl_input_iterator_impl it(iterable), end;
    for (; !it.equal(end); it.increment())
        items.push_back(text_of(py::object(it.current())));
    return items;
}

TEST(StlInputIteratorImpl, WalksAnyIterable) {
    using list = std::vector<std::string>;
    // The None in the list is an ordinary item and must not be taken for the end of the sequence.
    EXPECT_EQ(walk(run("result = [1, 'a', None]")), (list{"1", "a", "None"}));
    EXPECT_EQ(walk(run("result = {'k': 1}")), (list{"k"}));
    EXPECT_EQ(walk(run("result = (i * i for i in range(4))")), (list{"0", "1", "4", "9"}));
    EXPECT_EQ(walk(run("result = iter('xy')")), (list{"x", "y"}));

    // An empty list puts the iterator at its end during construction. Equality is checked from
    // both sides, and the current item is an empty handle.
    py::objects::stl_input_iterator_impl empty(run("result = []")), end;
    EXPECT_TRUE(empty.equal(end));
    EXPECT_TRUE(end.equal(empty));
    EXPECT_FALSE(empty.current());
}

TEST(StlInputIteratorImpl, CopiesShareTheSequenceAndEndsStayEnds) {
    py::objects::stl_input_iterator_impl a(run("result = [1, 2, 3]")), end;
    // The copy has its own current item but advances the same Python iterator. Both start at 1;
    // `a` fetches 2, `b` then fetches 3, and nothing is left for `a`.
    py::objects::stl_input_iterator_impl b = a;
    EXPECT_TRUE(a.equal(b)) << "both have a current item";
    EXPECT_EQ(text_of(py::object(b.current())), "1");
    a.increment();
    EXPECT_EQ(text_of(py::object(a.current())), "2");
    b.increment(); // advances the shared Python iterator: skips 2
    EXPECT_EQ(text_of(py::object(b.current())), "3");
    // The shared iterator is exhausted, so this step reaches the end although `a` itself saw only
    // 1 and 2.
    a.increment();
    EXPECT_TRUE(a.equal(end));
    a.increment();   // an exhausted iterator stays at its end
    end.increment(); // so does the end iterator
    EXPECT_TRUE(a.equal(end));
    EXPECT_TRUE(end.equal(py::objects::stl_input_iterator_impl()));
    EXPECT_FALSE(PyErr_Occurred());
}

// The last row's generator fails before its first yield. That error appears at construction,
// because the first item is fetched there.
TEST(StlInputIteratorImpl, BadIterablesThrowWithTheirError) {
    struct row {
        char const *source;
        char const *type;
        char const *message_part;
    } rows[] = {
        {"result = 5", "TypeError", "'int' object is not iterable"},
        {"class S(object):\n    def __iter__(self): return 5\nresult = S()", "TypeError",
         "non-iterator"},
        {"class S(object):\n    def __iter__(self): raise KeyError('no')\nresult = S()",
         "KeyError", "no"},
        {"def g():\n    raise ValueError('first')\n    yield 1\nresult = g()", "ValueError",
         "first"},
    };
    for (row const &r : rows) {
        py::object iterable = run(r.source);
        Py_ssize_t refs = Py_REFCNT(iterable.ptr());
        // The braces matter: with parentheses this statement would declare a default-constructed
        // iterator named `iterable`, and nothing would throw.
        EXPECT_THROW(py::objects::stl_input_iterator_impl{iterable}, py::error_already_set)
            << r.source;
        quorl_test::pending_error e = take_error();
        EXPECT_EQ(e.type, r.type) << r.source;
        EXPECT_NE(e.message.find(r.message_part), std::string::npos) << e.message;
        // A constructor that throws must give back the references it took along the way.
        EXPECT_EQ(Py_REFCNT(iterable.ptr()), refs) << r.source;
    }
}

// Construction has already fetched 1, so the generator reaches its raise on the first increment.
TEST(StlInputIteratorImpl, IteratorRaisingMidwayThrowsOnIncrement) {
    py::object gen = run("def g():\n    yield 1\n    raise ValueError('midway')\nresult = g()");
    py::objects::stl_input_iterator_impl it(gen), end;
    EXPECT_EQ(text_of(py::object(it.current())), "1");
    EXPECT_THROW(it.increment(), py::error_already_set);
    EXPECT_EQ(take_error().message, "midway");
    // After the error the iterator equals the end, so a loop that catches the exception and goes
    // on will still stop.
    EXPECT_TRUE(it.equal(end));
}

} // namespace
