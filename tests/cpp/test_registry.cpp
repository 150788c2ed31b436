// Converter registry and from/to-Python conversion internals, from C++ with an embedded
// interpreter.
#include "test_support.hpp"

#include <quorl/python.hpp>

#include <complex>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace py = quorl::python;
namespace cv = quorl::python::converter;
using quorl_test::expect_python_error;
using quorl_test::run;
using quorl_test::take_error;

namespace {

// Converters that record which one ran; each test uses its own tag types so records are fresh.
std::vector<int> calls;
// The non-null return means "convertible", and the signature fits both an rvalue check and an
// lvalue locator. The pointer is the argument itself, with no reference added.
template <int N> void *accept(PyObject *o) {
    calls.push_back(N);
    return o;
}
// Null means "not mine", so a search goes on to the next converter in the list.
template <int N> void *refuse(PyObject *) {
    calls.push_back(N);
    return nullptr;
}
// Registrations take a function that returns the Python type, not the type itself; the tests also
// compare these function addresses.
PyTypeObject const *long_type() {
    return quorl::python::compat::int_type();
}
PyTypeObject const *float_type() {
    return &PyFloat_Type;
}
// Stands for a converter that has a getter but no type to report.
PyTypeObject const *no_type() {
    return nullptr;
}

// A new object of a plain Python class, with a count of 1 and weak-referenceable.
PyObject *fresh_object() {
    // The class is made once, on the first call, and kept. The instance returned is a new
    // reference that the caller must release or hand over.
    static py::object cls = run("class Plain(object): pass\nresult = Plain");
    return PyObject_CallNoArgs(cls.ptr());
}

// Registrations made by one test are still there for the next, so a tag that receives converters
// belongs to one test. fresh_a is shared because no test gives it a converter.
struct fresh_a {};
struct queried {};
struct fresh_b {};
struct ordered {};
struct with_lvalue {};
struct pushed_only {};
struct counted_rvalues {};
struct expected_same {};
struct expected_different {};
struct expected_none {};
struct with_class {};
struct twice {};
struct twice_strict {};
struct no_converter {};
struct converted {};
struct recursive {};
struct throwing_check {};

TEST(TypeId, ReadableNamesAreStablePointers) {
    EXPECT_STREQ(py::type_id<int>().name(), "int");
    // EXPECT_EQ on two char pointers compares addresses, so this checks that both types share one
    // name string; references and top-level cv-qualifiers are dropped from the identity.
    EXPECT_EQ(py::type_id<int>().name(), py::type_id<int const &>().name());
    EXPECT_EQ(py::type_id<int>(), py::type_id<int volatile>());
    EXPECT_NE(py::type_id<int>(), py::type_id<long>());
    // Standard types read as they are written.
    EXPECT_STREQ(py::type_id<std::string>().name(), "std::string");
    EXPECT_STREQ(py::type_id<std::vector<std::string>>().name(), "std::vector<std::string>");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the
    // template's commas.
    EXPECT_STREQ((py::type_id<std::map<std::string, std::vector<int>>>().name()),
                 "std::map<std::string, std::vector<int>>");
    EXPECT_STREQ((py::type_id<std::unordered_map<int, std::wstring>>().name()),
                 "std::unordered_map<int, std::wstring>");
    EXPECT_STREQ(py::type_id<fresh_a>().name(), "(anonymous namespace)::fresh_a");

    std::ostringstream out;
    out << py::type_id<double>() << '|'
        << py::detail::decorated_type_info(py::type_id<int>(), 1 | 2 | 4) << '|'
        << py::detail::decorated_type_id<int const &>();
    EXPECT_EQ(out.str(), "double|int const volatile&|int const&");
}

TEST(Registry, QueryNeverCreatesLookupDoes) {
    EXPECT_EQ(cv::registry::query(py::type_id<queried>()), nullptr);
    // Asking a second time shows that the first query left no record behind.
    EXPECT_EQ(cv::registry::query(py::type_id<queried>()), nullptr);
    // lookup() creates the record on first use. Later calls must return the same address, since
    // callers such as registered<T> hold on to the reference.
    cv::registration const &r = cv::registry::lookup(py::type_id<queried>());
    EXPECT_EQ(cv::registry::query(py::type_id<queried>()), &r);
    EXPECT_EQ(&cv::registry::lookup(py::type_id<queried>()), &r);
    // registered<T> looks its record up once, when the program loads.
    EXPECT_EQ(&cv::registered<fresh_a const &>::converters,
              cv::registry::query(py::type_id<fresh_a>()));
    EXPECT_FALSE(r.m_for_shared_ptr);
    EXPECT_EQ(r.m_rvalue_links, nullptr);
    EXPECT_EQ(r.m_lvalue_links, nullptr);
    EXPECT_EQ(r.m_to_python, nullptr);
    // An existing record keeps its flag; one created by lookup_shared_ptr is marked.
    EXPECT_FALSE(cv::registry::lookup_shared_ptr(py::type_id<queried>()).m_for_shared_ptr);
    EXPECT_TRUE(cv::registry::lookup_shared_ptr(py::type_id<fresh_b>()).m_for_shared_ptr);
    EXPECT_TRUE(cv::registry::lookup(py::type_id<fresh_b>()).m_for_shared_ptr);
}

TEST(Registry, InsertGoesFirstPushBackLast) {
    py::type_info t = py::type_id<ordered>();
    // The list grows as 1; 2 1; 2 1 3; 4 2 1 3; and finally 4 2 1 3 5 6.
    cv::registry::push_back(&refuse<1>, nullptr, t);
    cv::registry::insert(&refuse<2>, nullptr, t);
    cv::registry::push_back(&refuse<3>, nullptr, t);
    cv::registry::insert(&refuse<4>, nullptr, t);
    cv::registry::push_back(&accept<5>, nullptr, t);
    cv::registry::push_back(&accept<6>, nullptr, t);
    calls.clear();
    // Stage 1 walks the list and stops at the first check that returns non-null. 4, 2, 1 and 3
    // refuse, 5 accepts, and 6 is not asked.
    auto data = cv::rvalue_from_python_stage1(Py_None, cv::registry::lookup(t));
    EXPECT_EQ(calls, (std::vector<int>{4, 2, 1, 3, 5}));
    EXPECT_EQ(data.result, Py_None);
    EXPECT_EQ(data.build, nullptr);
    // No build step: stage 2 hands back the check's value as the address of the value.
    EXPECT_EQ(cv::rvalue_from_python_stage2(Py_None, data, cv::registry::lookup(t)), Py_None);

    // Appending to an empty list must set its head as well.
    cv::registry::push_back(&accept<7>, nullptr, py::type_id<pushed_only>());
    EXPECT_EQ(cv::registry::lookup(py::type_id<pushed_only>()).m_rvalue_links->check, &accept<7>);
}

// The built-in rules apply while a type has one rvalue converter; a second one, inserted or
// appended, or an lvalue converter (which heads the rvalue list too) ends that.
TEST(Registry, RecordsWhetherATypeHasOneRvalueConverter) {
    py::type_info t = py::type_id<counted_rvalues>();
    // The reference stays bound to the live record, so the flag can be read again after each
    // registration without another lookup.
    cv::registration const &r = cv::registry::lookup(t);
    // The flag means exactly one: it is false for an empty list too.
    EXPECT_FALSE(r.m_one_rvalue_converter);
    cv::registry::push_back(&refuse<1>, nullptr, t);
    EXPECT_TRUE(r.m_one_rvalue_converter);
    cv::registry::push_back(&refuse<1>, nullptr, t); // already there: still one
    EXPECT_TRUE(r.m_one_rvalue_converter);
    cv::registry::insert(&refuse<2>, nullptr, t);
    EXPECT_FALSE(r.m_one_rvalue_converter);
    // The argument order picks the overload: a function followed directly by the type registers an
    // lvalue converter, while check, build and type register an rvalue one.
    cv::registry::insert(&accept<3>, t, nullptr);
    EXPECT_FALSE(r.m_one_rvalue_converter);
}

TEST(Registry, LvalueConverterHeadsBothListsUntilAnRvalueIsInserted) {
    py::type_info t = py::type_id<with_lvalue>();
    cv::registry::insert(&refuse<1>, nullptr, t);
    cv::registry::insert(&accept<2>, t, &long_type);
    cv::registration const &r = cv::registry::lookup(t);
    ASSERT_NE(r.m_lvalue_links, nullptr);
    EXPECT_EQ(r.m_lvalue_links->locate, &accept<2>);
    EXPECT_EQ(r.m_lvalue_links->next, nullptr);
    // The lvalue locator doubles as an rvalue check. Its build function is null because the C++
    // object already exists and needs no construction.
    EXPECT_EQ(r.m_rvalue_links->check, &accept<2>);
    EXPECT_EQ(r.m_rvalue_links->build, nullptr);
    EXPECT_EQ(r.m_rvalue_links->pytype, &long_type);
    EXPECT_EQ(r.m_rvalue_links->next->check, &refuse<1>);
    // A later rvalue converter goes in front of the rvalue list but leaves the lvalue list alone.
    cv::registry::insert(&refuse<3>, nullptr, t);
    EXPECT_EQ(r.m_rvalue_links->check, &refuse<3>);
    EXPECT_EQ(r.m_lvalue_links->locate, &accept<2>);
    calls.clear();
    // This search uses the lvalue list alone, so converter 3 is not called although it now heads
    // the rvalue list.
    EXPECT_EQ(cv::get_lvalue_from_python(Py_None, r), Py_None);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST(Registry, ExpectedAndTargetPythonTypes) {
    cv::registry::insert(&refuse<1>, nullptr, py::type_id<expected_same>(), &long_type);
    cv::registry::insert(&refuse<2>, nullptr, py::type_id<expected_same>(), &long_type);
    // A converter without a getter does not take part: the other two agree on int, so int is the
    // answer.
    cv::registry::insert(&refuse<3>, nullptr, py::type_id<expected_same>());
    EXPECT_EQ(cv::registry::lookup(py::type_id<expected_same>()).expected_from_python_type(),
              quorl::python::compat::int_type());

    // Two different types leave no single expected type, and the result is null, not the first one
    // found.
    cv::registry::insert(&refuse<1>, nullptr, py::type_id<expected_different>(), &long_type);
    cv::registry::insert(&refuse<2>, nullptr, py::type_id<expected_different>(), &float_type);
    EXPECT_EQ(cv::registry::lookup(py::type_id<expected_different>()).expected_from_python_type(),
              nullptr);
    // A getter returning null counts as one more (null) member.
    cv::registry::insert(&refuse<1>, nullptr, py::type_id<expected_none>(), &long_type);
    cv::registry::insert(&refuse<2>, nullptr, py::type_id<expected_none>(), &no_type);
    EXPECT_EQ(cv::registry::lookup(py::type_id<expected_none>()).expected_from_python_type(),
              nullptr);
    // A type with no converters has nothing to expect either.
    EXPECT_EQ(cv::registry::lookup(py::type_id<fresh_a>()).expected_from_python_type(), nullptr);

    // lookup() returns a const reference, but the test sets m_python_class by hand below.
    auto &r = const_cast<cv::registration &>(cv::registry::lookup(py::type_id<with_class>()));
    cv::registry::insert(&refuse<1>, nullptr, py::type_id<with_class>(), &long_type);
    // This converter is not run here; it is registered so that its getter supplies the target
    // type.
    cv::registry::insert([](void const *) -> PyObject * { return nullptr; },
                         py::type_id<with_class>(), &float_type);
    // Without a class the two directions are independent: the expected type comes from the rvalue
    // converters, the target type from the to-Python registration.
    EXPECT_EQ(r.expected_from_python_type(), quorl::python::compat::int_type());
    EXPECT_EQ(r.to_python_target_type(), &PyFloat_Type);
    auto err = expect_python_error([&] { r.get_class_object(); });
    EXPECT_EQ(err.type, "TypeError");
    EXPECT_EQ(err.message,
              "No Python class registered for C++ class (anonymous namespace)::with_class");
    // Once a class is set it wins in both directions over the int and float getters registered
    // above.
    r.m_python_class = &PyDict_Type;
    EXPECT_EQ(r.expected_from_python_type(), &PyDict_Type);
    EXPECT_EQ(r.to_python_target_type(), &PyDict_Type);
    EXPECT_EQ(r.get_class_object(), &PyDict_Type);
}

TEST(Registry, BuiltinsRecordTheirPythonTypes) {
    EXPECT_EQ(cv::registry::lookup(py::type_id<unsigned long>()).expected_from_python_type(),
              quorl::python::compat::int_type());
    EXPECT_EQ(cv::registry::lookup(py::type_id<char>()).expected_from_python_type(),
              quorl::python::compat::text_type());
    EXPECT_EQ(cv::registry::lookup(py::type_id<bool>()).expected_from_python_type(), &PyBool_Type);
    EXPECT_EQ(cv::registry::lookup(py::type_id<std::string>()).expected_from_python_type(),
              quorl::python::compat::text_type());
    // char can be reached as an lvalue, which is what extracting char const * from text relies on;
    // wchar_t by itself has no rvalue converter.
    EXPECT_NE(cv::registry::lookup(py::type_id<char>()).m_lvalue_links, nullptr);
    EXPECT_EQ(cv::registry::lookup(py::type_id<wchar_t>()).m_rvalue_links, nullptr);
    for (py::type_info t :
         {py::type_id<int>(), py::type_id<double>(), py::type_id<std::wstring>()}) {
        cv::registration const &r = cv::registry::lookup(t);
        ASSERT_NE(r.m_rvalue_links, nullptr) << t;
        // The built-in rules hold for a type with one rvalue converter, so a second link here
        // would switch them off for these types.
        EXPECT_EQ(r.m_rvalue_links->next, nullptr) << t;
    }
}

// The source is ignored, so a dummy address will do, and the value 7 or 8 tells which of the two
// converters ran.
PyObject *make_seven(void const *) {
    return quorl::python::compat::int_from_long(7);
}
PyObject *make_eight(void const *) {
    return quorl::python::compat::int_from_long(8);
}

TEST(Registry, SecondToPythonRegistrationWarnsAndIsIgnored) {
    py::type_info t = py::type_id<twice>();
    cv::registry::insert(&make_seven, t, &long_type);
    // With warnings ignored the second registration returns normally, which shows that the first
    // one is kept even when nothing is raised.
    run("import warnings\nwarnings.simplefilter('ignore')\n");
    cv::registry::insert(&make_eight, t, &float_type);
    EXPECT_FALSE(PyErr_Occurred());
    cv::registration const &r = cv::registry::lookup(t);
    EXPECT_EQ(r.m_to_python, &make_seven);
    // The Python type stays together with the function it was registered with; a mix of make_seven
    // and float_type would report a wrong type.
    EXPECT_EQ(r.m_to_python_pytype, &long_type);

    // Warnings turned into errors: the registration throws with the warning pending.
    py::type_info strict = py::type_id<twice_strict>();
    // This first registration must come before the filter changes; the second one for the same
    // type is what raises.
    cv::registry::insert(&make_seven, strict);
    run("import warnings\nwarnings.simplefilter('error')\n");
    auto err = expect_python_error([&] { cv::registry::insert(&make_eight, strict); });
    // The filters belong to the interpreter, not to the test, so they are cleared before anything
    // else can trip over them.
    run("import warnings\nwarnings.resetwarnings()\n");
    EXPECT_EQ(err.type, "RuntimeWarning");
    EXPECT_EQ(err.message, std::string("to-Python converter for ") + strict.name() +
                               " already registered; second conversion method ignored.");
    // The throw must not leave the record half changed.
    EXPECT_EQ(cv::registry::lookup(strict).m_to_python, &make_seven);
}

TEST(ToPython, RegistrationToPython) {
    cv::registry::insert(&make_seven, py::type_id<converted>());
    cv::registration const &r = cv::registry::lookup(py::type_id<converted>());
    Py_ssize_t none_before = Py_REFCNT(Py_None);
    // A null source becomes a new reference to None without calling make_seven, so the caller has
    // one reference to release.
    PyObject *none = r.to_python(nullptr);
    EXPECT_EQ(none, Py_None);
    // From Python 3.12 on None is immortal and its count does not move, so the +1 is compared just
    // where counting applies.
    if (quorl_test::counts_references(Py_None)) {
        EXPECT_EQ(Py_REFCNT(Py_None), none_before + 1);
    }
    Py_DECREF(none);
    int dummy = 0;
    py::handle<> seven(r.to_python(&dummy));
    EXPECT_EQ(PyLong_AsLong(seven.get()), 7);

    // The missing converter is reported for the null source as well: that check comes before null
    // is turned into None.
    cv::registration const &missing = cv::registry::lookup(py::type_id<no_converter>());
    for (void const *source :
         {static_cast<void const *>(nullptr), static_cast<void const *>(&dummy)}) {
        auto err = expect_python_error([&] { missing.to_python(source); });
        EXPECT_EQ(err.type, "TypeError");
        EXPECT_EQ(err.message, "No to_python (by-value) converter found for C++ type: "
                               "(anonymous namespace)::no_converter");
    }
    // The constructor converts at once and throws on failure. The macro catches the C++ exception,
    // and take_error() then collects the Python error so that it does not reach the following
    // calls.
    EXPECT_THROW(cv::detail::arg_to_python_base(&dummy, missing), py::error_already_set);
    take_error();
    cv::detail::arg_to_python_base a(&dummy, r);
    // The copy refers to the same Python object; the conversion is not run again.
    cv::detail::arg_to_python_base b = a;
    EXPECT_EQ(a.get(), b.get());
}

TEST(ToPython, StringHelpersAndRawPointers) {
    Py_ssize_t none_before = Py_REFCNT(Py_None);
    // Null text and a null object both become None, each as its own reference, hence the +3 and
    // the three releases below.
    PyObject *n1 = cv::do_return_to_python(static_cast<char const *>(nullptr));
    PyObject *n2 = cv::do_arg_to_python(nullptr);
    PyObject *n3 = cv::do_return_to_python(static_cast<PyObject *>(nullptr));
    if (quorl_test::counts_references(Py_None)) {
        EXPECT_EQ(Py_REFCNT(Py_None), none_before + 3);
    }
    Py_DECREF(n1);
    Py_DECREF(n2);
    Py_DECREF(n3);

    py::handle<> a(cv::do_return_to_python('A'));
    EXPECT_EQ(quorl::python::compat::text_length(a.get()), 1);

    PyObject *x = PyList_New(0);
    // A returned PyObject * already carries a reference for the receiver and passes through
    // unchanged, so the count stays 1.
    EXPECT_EQ(cv::do_return_to_python(x), x);
    EXPECT_EQ(Py_REFCNT(x), 1);
    // An argument is borrowed from the caller, so this adds a reference: the count goes to 2 and
    // two releases are needed.
    EXPECT_EQ(cv::do_arg_to_python(x), x);
    EXPECT_EQ(Py_REFCNT(x), 2);
    Py_DECREF(x);
    Py_DECREF(x);
}

TEST(ToPython, SharedPtrDeleterKeepsTheOwnerUntilCalled) {
    PyObject *owner = PyList_New(0);
    {
        // The list starts at 1. The deleter's handle makes it 2 and the copy 3; calling the copy
        // drops its own handle, back to 2, while d keeps the owner until the scope ends.
        cv::shared_ptr_deleter d{py::handle<>(py::borrowed(owner))};
        EXPECT_EQ(Py_REFCNT(owner), 2);
        cv::shared_ptr_deleter copy = d;
        EXPECT_EQ(Py_REFCNT(owner), 3);
        copy(nullptr);
        EXPECT_EQ(Py_REFCNT(owner), 2);
        EXPECT_FALSE(copy.m_python_object);
    }
    EXPECT_EQ(Py_REFCNT(owner), 1);
    {
        std::shared_ptr<int> p(new int(3), [](int *q) { delete q; });
        // A shared_ptr built with a deleter owns a control block even when its pointer is null, so
        // it can serve purely to keep the Python owner alive.
        std::shared_ptr<void> keep(static_cast<void *>(nullptr),
                                   cv::shared_ptr_deleter(py::handle<>(py::borrowed(owner))));
        // The alias points at the int but shares keep's control block. After keep.reset() it alone
        // holds the owner at 2, and its destruction brings the count back to 1.
        std::shared_ptr<int> alias(keep, p.get());
        keep.reset();
        EXPECT_EQ(Py_REFCNT(owner), 2);
    }
    EXPECT_EQ(Py_REFCNT(owner), 1);
    Py_DECREF(owner);
}

TEST(FromPython, StageTwoWithoutConversionRaisesTheRvalueMessage) {
    py::object text = run("result = 'abc'");
    cv::registration const &r = cv::registered<int>::converters;
    // Stage 1 finds no match and reports it through null fields without raising; stage 2 turns
    // that into the exception.
    auto data = cv::rvalue_from_python_stage1(text.ptr(), r);
    EXPECT_EQ(data.result, nullptr);
    EXPECT_EQ(data.build, nullptr);
    auto err = expect_python_error([&] { cv::rvalue_from_python_stage2(text.ptr(), data, r); });
    EXPECT_EQ(err.type, "TypeError");
    EXPECT_EQ(err.message, "No registered converter was able to produce a C++ rvalue of type int "
                           "from this Python object of type str");
}

TEST(FromPython, RvalueResultReadsTheRegistrationFromTheRecord) {
    py::object value = run("result = 41 + 1");
    Py_ssize_t before = Py_REFCNT(value.ptr());
    // The record starts with the registration in its result field and no build function. The call
    // below finds the converters through that field and then replaces it with the outcome.
    cv::rvalue_from_python_data<int> data(cv::rvalue_from_python_stage1_data{
        const_cast<cv::registration *>(&cv::registered<int>::converters), nullptr});
    void *p = cv::rvalue_result_from_python(value.ptr(), data.stage1);
    // An int has to be constructed, so the address returned lies in the record's own storage and
    // is valid as long as data lives.
    EXPECT_EQ(p, data.storage);
    EXPECT_EQ(*static_cast<int *>(p), 42);
    EXPECT_EQ(Py_REFCNT(value.ptr()), before);
}

struct recursion_probe {
    // depth counts how often the check is entered. nested_answer starts as true, so a false seen
    // afterwards must have come from the nested call.
    static inline int depth = 0;
    static inline bool nested_answer = true;
    static void *check(PyObject *o) {
        ++depth;
        // Re-entered for the same type from its own check: answered false at once.
        nested_answer =
            cv::implicit_rvalue_convertible_from_python(o, cv::registered<recursive>::converters);
        return nullptr;
    }
};

TEST(FromPython, ImplicitConvertibilityGuardsRecursionAndUnwinds) {
    cv::registry::insert(&recursion_probe::check, nullptr, py::type_id<recursive>());
    // The outer answer is false because the check returns null. The depth of 1 shows that the
    // nested call did not enter the check again, which would recurse without end.
    EXPECT_FALSE(cv::implicit_rvalue_convertible_from_python(
        Py_None, cv::registered<recursive>::converters));
    EXPECT_EQ(recursion_probe::depth, 1);
    EXPECT_FALSE(recursion_probe::nested_answer);
    // Afterwards the list is no longer marked: a second test runs the check again.
    cv::implicit_rvalue_convertible_from_python(Py_None, cv::registered<recursive>::converters);
    EXPECT_EQ(recursion_probe::depth, 2);

    // A check that throws leaves nothing marked either.
    static int throwing_calls = 0;
    cv::registry::insert(
        [](PyObject *) -> void * {
            ++throwing_calls;
            throw std::runtime_error("check failed");
        },
        nullptr, py::type_id<throwing_check>());
    // The second round is the real test: were the list still marked, the call would answer false
    // at once, without throwing and without raising throwing_calls to 2.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_THROW(cv::implicit_rvalue_convertible_from_python(
                         Py_None, cv::registered<throwing_check>::converters),
                     std::runtime_error);
        EXPECT_EQ(throwing_calls, i);
    }
    // The temporary returned by run() lives until the end of the full expression, so its pointer
    // is valid throughout the call.
    EXPECT_TRUE(cv::implicit_rvalue_convertible_from_python(run("result = 3").ptr(),
                                                            cv::registered<int>::converters));
    EXPECT_FALSE(
        cv::implicit_rvalue_convertible_from_python(Py_None, cv::registered<int>::converters));
}

TEST(FromPython, ResultsOfPythonCallsAreConsumed) {
    cv::registration const &r = cv::registered<fresh_a>::converters;
    // A reference to an object that only the passed reference keeps alive would dangle.
    PyObject *lonely = fresh_object();
    // The weak reference observes the object without adding to its count, so it stays the sole
    // property of the reference passed on.
    py::handle<> watch(PyWeakref_NewRef(lonely, nullptr));
    (void)watch;
    // The call takes over the one reference there is. Releasing it destroys the object, so a C++
    // reference into it would dangle and an error is raised instead.
    auto err = expect_python_error([&] { cv::reference_result_from_python(lonely, r); });
    EXPECT_EQ(err.type, "ReferenceError");
    EXPECT_EQ(
        err.message,
        "Attempt to return dangling reference to object of type: (anonymous namespace)::fresh_a");
    EXPECT_EQ(py::compat::weakref_referent(watch.get()), Py_None); // released, hence destroyed

    err = expect_python_error([&] { cv::pointer_result_from_python(fresh_object(), r); });
    EXPECT_EQ(err.type, "ReferenceError");
    EXPECT_EQ(
        err.message,
        "Attempt to return dangling pointer to object of type: (anonymous namespace)::fresh_a");
    PyObject *other = PyList_New(0);
    Py_INCREF(other); // the reference handed over; `other` keeps its own
    // A second owner exists, so the lifetime check does not object and the missing lvalue
    // converter does. The reference handed over is released on this path too, from 2 back to 1.
    err = expect_python_error([&] { cv::pointer_result_from_python(other, r); });
    EXPECT_EQ(err.type, "TypeError");
    EXPECT_EQ(err.message, "No registered converter was able to extract a C++ pointer to type "
                           "(anonymous namespace)::fresh_a from this Python object of type list");
    EXPECT_EQ(Py_REFCNT(other), 1);
    Py_DECREF(other);

    Py_ssize_t none_before = Py_REFCNT(Py_None);
    Py_INCREF(Py_None);
    // For pointers None means a null pointer and is no error; its reference is consumed all the
    // same.
    EXPECT_EQ(cv::pointer_result_from_python(Py_None, r), nullptr);
    EXPECT_EQ(Py_REFCNT(Py_None), none_before);
    // None is no exception for references.
    Py_INCREF(Py_None);
    err = expect_python_error([&] { cv::reference_result_from_python(Py_None, r); });
    EXPECT_EQ(err.message,
              "No registered converter was able to extract a C++ reference to type "
              "(anonymous namespace)::fresh_a from this Python object of type NoneType");
    EXPECT_EQ(Py_REFCNT(Py_None), none_before);

    // The char lvalue locator points into the text's UTF-8 form.
    py::object text = run("result = 'xyz'");
    // The extra reference is the one the call consumes. The variable text keeps its own, so the
    // returned pointer stays valid for the comparison.
    Py_INCREF(text.ptr());
    EXPECT_STREQ(static_cast<char const *>(
                     cv::pointer_result_from_python(text.ptr(), cv::registered<char>::converters)),
                 "xyz");

    PyErr_SetString(PyExc_KeyError, "call failed");
    // Null stands for a failed call, so the error already pending is thrown as it is, not replaced
    // by a new one.
    err = expect_python_error([] { cv::void_result_from_python(nullptr); });
    EXPECT_EQ(err.type, "KeyError");
    PyObject *unused = fresh_object();
    py::handle<> unused_watch(PyWeakref_NewRef(unused, nullptr));
    // A result nobody wants is still a new reference and must be released; the dead weak reference
    // proves that it was.
    cv::void_result_from_python(unused);
    EXPECT_EQ(py::compat::weakref_referent(unused_watch.get()), Py_None);
}

TEST(FromPython, PytypeCheck) {
    py::object d = run("class D(dict): pass\nresult = D()");
    // A subclass instance is accepted, and the argument itself comes back, not a copy.
    EXPECT_EQ(py::pytype_check(&PyDict_Type, d.ptr()), d.ptr());
    py::object l = run("result = []");
    auto err = expect_python_error([&] { py::pytype_check(&PyDict_Type, l.ptr()); });
    EXPECT_EQ(err.type, "TypeError");
    EXPECT_EQ(err.message, "Expecting an object of type dict; got an object of type list instead");
}

} // namespace

namespace {

// repr() of the new reference a conversion made; "<error T>" when it failed (error cleared).
template <class T> std::string repr_of(T const &value) {
    // allow_null lets a failed conversion through as an empty handle, so the Python error can be
    // reported as text. Taking value by reference keeps arrays as arrays, with their size.
    py::handle<> r(py::allow_null(cv::to_python_value<T const &>()(value)));
    if (!r)
        return "<error " + take_error().type + ">";
    py::handle<> text(PyObject_Repr(r.get()));
    return quorl::python::compat::text_as_utf8(text.get(), nullptr);
}

// Text made from C++ strings and wide strings is Python 3's str: decoded from UTF-8, shown as str.
TEST(ToPython, StringsAreUnicodeDecodedFromUtf8) {
    // The bytes c3 a9 encode one character, so five bytes give a length of 4.
    py::handle<> text(cv::do_return_to_python("caf\xc3\xa9"));
    EXPECT_EQ(quorl::python::compat::text_length(text.get()), 4);
    // The byte ff cannot occur in UTF-8. This helper returns null with the Python error set and
    // does not throw, so the error has to be taken before the next call.
    EXPECT_EQ(cv::do_return_to_python("\xff"), nullptr);
    EXPECT_EQ(take_error().type, "UnicodeDecodeError");
    EXPECT_EQ(repr_of(std::string("\xff")), "<error UnicodeDecodeError>");
    EXPECT_EQ(repr_of(std::wstring(L"\u00e9")), "'\u00e9'");
}

// Integers beyond a C long have the repr of Python 3's one integer type.
TEST(ToPython, LargeUnsignedIntegers) {
    EXPECT_EQ(repr_of(std::numeric_limits<unsigned long long>::max()), "18446744073709551615");
    // The expected digits are 2 to the power 64 minus 1, so this line needs a 64-bit unsigned
    // long.
    EXPECT_EQ(repr_of(std::numeric_limits<unsigned long>::max()), "18446744073709551615");
}

TEST(ToPython, BuiltinValuesBecomeTheirPythonValues) {
    EXPECT_EQ(repr_of(true), "True");
    // signed char and unsigned char are converted as numbers, while plain char, further down,
    // becomes text.
    EXPECT_EQ(repr_of(static_cast<signed char>(-128)), "-128");
    EXPECT_EQ(repr_of(static_cast<unsigned char>(255)), "255");
    EXPECT_EQ(repr_of(std::numeric_limits<long long>::min()), "-9223372036854775808");
    // 0.5 and 2.5 are exact in binary, so going through Python's double adds no digits.
    EXPECT_EQ(repr_of(0.5f), "0.5");
    EXPECT_EQ(repr_of(2.5L), "2.5");
    EXPECT_EQ(repr_of(std::complex<float>(1, -2)), "(1-2j)");
    EXPECT_EQ(repr_of('q'), "'q'");
    EXPECT_EQ(repr_of(std::string("a\0b", 3)), "'a\\x00b'");
    EXPECT_EQ(repr_of(std::string_view("view")), "'view'");
    EXPECT_EQ(repr_of(static_cast<char const *>(nullptr)), "None");
    // The array's size bounds the search for a terminator: three chars without one give 'abc',
    // while "ab" in eight chars ends at the first NUL.
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(repr_of(unterminated), "'abc'");
    char terminated[8] = "ab";
    EXPECT_EQ(repr_of(terminated), "'ab'");
    EXPECT_EQ(repr_of(py::object()), "None");
    EXPECT_EQ(repr_of(py::handle<>()), "None");
    EXPECT_EQ(repr_of(no_converter{}), "<error TypeError>");
    // A null pointer becomes None just where its type has a conversion; here the missing converter
    // still decides.
    EXPECT_EQ(repr_of(static_cast<no_converter *>(nullptr)), "<error TypeError>");
    int dummy = 0;
    (void)dummy;
    EXPECT_EQ(cv::to_python_value<int const &>::get_pytype(), quorl::python::compat::int_type());
    EXPECT_EQ(cv::to_python_value<std::string>::get_pytype(), quorl::python::compat::text_type());
    EXPECT_EQ(cv::to_python_value<no_converter>::get_pytype(), nullptr);
    EXPECT_EQ(cv::expected_pytype_for_arg<int const &>::get_pytype(),
              quorl::python::compat::int_type());
    // References and pointers are stripped before the lookup, so bool * expects what bool does.
    EXPECT_EQ(cv::expected_pytype_for_arg<bool *>::get_pytype(), &PyBool_Type);

    // The value constructor of object goes through the same table.
    EXPECT_EQ(repr_of(py::object(std::complex<double>(0, 1))), "1j");
    EXPECT_THROW(py::object{no_converter{}}, py::error_already_set);
    EXPECT_EQ(take_error().message, "No to_python (by-value) converter found for C++ type: "
                                    "(anonymous namespace)::no_converter");
}

TEST(Extract, ValuesReferencesPointers) {
    py::object seven = run("result = 7");
    py::extract<int> i(seven);
    EXPECT_TRUE(i.check());
    EXPECT_EQ(i(), 7);
    EXPECT_EQ(static_cast<int>(i), 7);
    // A Python int also satisfies a double, giving 7.0.
    py::extract<double> d(seven);
    EXPECT_EQ(d(), 7.0);

    py::object text = run("result = 'abc'");
    EXPECT_FALSE(py::extract<int>(text).check());
    // Calling without a successful check() is allowed; it throws and leaves a Python error for
    // take_error() to collect.
    EXPECT_THROW(py::extract<int>{text}(), py::error_already_set);
    EXPECT_EQ(take_error().message,
              "No registered converter was able to produce a C++ rvalue of type "
              "int from this Python object of type str");
    py::extract<char const *> c(text);
    EXPECT_TRUE(c.check());
    EXPECT_STREQ(c(), "abc");
    // None passes check() as a null pointer, so a true answer does not promise text: callers must
    // still test the pointer.
    py::extract<char const *> none(py::object{});
    EXPECT_TRUE(none.check());
    EXPECT_EQ(none(), nullptr);
    py::extract<char const *> number(seven);
    EXPECT_FALSE(number.check());
    EXPECT_THROW(number(), py::error_already_set);
    EXPECT_EQ(take_error().message,
              "No registered converter was able to extract a C++ pointer to type "
              "char from this Python object of type int");
    // A reference needs an existing C++ int inside the object. A Python int holds none, so this
    // fails although extract<int> on the same object succeeds by building a new value.
    py::extract<int &> ref(seven);
    EXPECT_FALSE(ref.check());
    EXPECT_THROW(ref(), py::error_already_set);
    EXPECT_EQ(take_error().message,
              "No registered converter was able to extract a C++ reference to type "
              "int from this Python object of type int");

    // Overflow surfaces as the numeric conversion exception, translated at the boundary.
    py::object big = run("result = 2**31");
    // 2**31 is 2147483648, one above the largest 32-bit int. It arrives as a C++ exception with no
    // Python error set, which the next line confirms.
    EXPECT_THROW(py::extract<int>{big}(), cv::positive_overflow);
    EXPECT_FALSE(PyErr_Occurred());

    py::object o = run("result = [1]");
    py::extract<py::object> as_object(o);
    EXPECT_TRUE(as_object.check());
    // Extracting an object wraps the same Python object again and makes no copy.
    EXPECT_EQ(as_object().ptr(), o.ptr());
    EXPECT_EQ(py::extract<PyObject *>(o).check(),
              false); // a raw pointer is not a conversion target
    take_error();
}

} // namespace
