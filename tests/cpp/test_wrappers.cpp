// The built-in type wrappers from C++: construction from C++ values, the size check, and their
// use as parameter and result types of conversions.
#include "test_support.hpp"

#include <stdexcept>
#include <string>

namespace py = quorl::python;
using quorl_test::take_error;

namespace {
// The length comes back through n, so text with an embedded NUL is compared whole. A null result
// becomes a marker string, which makes the comparison fail instead of building a std::string from
// null.
std::string text(py::object const &o) {
    Py_ssize_t n = 0;
    char const *s = quorl::python::compat::text_as_utf8(o.ptr(), &n);
    return s ? std::string(s, static_cast<std::size_t>(n)) : std::string("<not text>");
}
} // namespace

TEST(Wrappers, AreOnePointerWide) {
    // Checked at compile time: a wrapper that gained a data member or a virtual function would be
    // larger than one pointer and stop the build.
    static_assert(sizeof(py::str) == sizeof(PyObject *));
    static_assert(sizeof(py::list) == sizeof(PyObject *));
    static_assert(sizeof(py::dict) == sizeof(PyObject *));
    static_assert(sizeof(py::tuple) == sizeof(PyObject *));
    static_assert(sizeof(py::long_) == sizeof(PyObject *));
    static_assert(sizeof(py::slice) == sizeof(PyObject *));
}

TEST(Wrappers, ConstructFromCppValues) {
    EXPECT_EQ(text(py::str()), "");
    EXPECT_EQ(text(py::str("abc")), "abc");
    // Both sides pass the length 3 explicitly; built from the bare literal, a std::string would
    // end at the NUL and hold only "a".
    EXPECT_EQ(text(py::str(std::string("a\0b", 3))), std::string("a\0b", 3));
    EXPECT_EQ(text(py::str(42)), "42");
    char const *s = "hello";
    // Two pointers form a half-open range: s + 4 is excluded, so the four characters before it
    // remain.
    EXPECT_EQ(text(py::str(s, s + 4)), "hell");
    // A literal 0 is also a null pointer constant, yet the call has to resolve to the
    // pointer-and-length form and give empty text.
    EXPECT_EQ(text(py::str(s, 0)), "");
    EXPECT_EQ(text(py::str(s, 2u)), "he");

    py::list l(py::make_tuple(1, 2, 3));
    EXPECT_TRUE(PyList_CheckExact(l.ptr()));
    EXPECT_EQ(py::len(l), 3);
    py::tuple t(l);
    EXPECT_TRUE(PyTuple_CheckExact(t.ptr()));
    py::dict d;
    d["k"] = 1;
    py::dict same(d); // copying a wrapper shares the referent
    EXPECT_EQ(same.ptr(), d.ptr());
    // Braces are needed here: with parentheses the line would declare a function taking a
    // py::object named d.
    py::dict converted{py::object(d)}; // from an object: dict(obj) in Python, a new dictionary
    EXPECT_NE(converted.ptr(), d.ptr());
    EXPECT_EQ(py::len(converted), 1);
    EXPECT_EQ(PyLong_AsLong(py::long_(12).ptr()), 12);
    // In base 16, "ff" is 15 * 16 + 15 = 255.
    EXPECT_EQ(PyLong_AsLong(py::long_("ff", 16).ptr()), 255);
    EXPECT_EQ(PyLong_AsLong(py::long_(py::str("12")).ptr()), 12);
    py::slice all;
    EXPECT_TRUE(all.start().is_none() && all.stop().is_none() && all.step().is_none());
    // The placeholder leaves stop as None, so this is the slice written [1::-1] in Python.
    py::slice part(1, py::_, -1);
    EXPECT_EQ(PyLong_AsLong(part.start().ptr()), 1);
    EXPECT_TRUE(part.stop().is_none());
}

TEST(Wrappers, StrSizeCheck) {
    char const *s = "hello";
    try {
        // The end lies three characters before the start. A distance of -3 read as an unsigned
        // size is far above PY_SSIZE_T_MAX, the limit named in the message.
        py::str bad(s + 3, s);
        FAIL() << "no exception";
    } catch (std::range_error const &e) {
        EXPECT_EQ(std::string(e.what()), "str size > ssize_t_max");
    }
    // This is the smallest size over the limit. The cast comes before the addition because adding
    // 1 to the signed maximum would overflow.
    EXPECT_THROW(py::str(s, static_cast<std::size_t>(PY_SSIZE_T_MAX) + 1), std::range_error);
    EXPECT_THROW(py::str(s, -1), std::range_error);
    EXPECT_FALSE(PyErr_Occurred()); // no Python call was made
}

TEST(Wrappers, LongFromTextThatIsNoNumber) {
    // The C++ exception only signals the failure; the Python error stays pending until take_error
    // reads and clears it, so later checks start with none.
    EXPECT_THROW(py::long_("twelve"), py::error_already_set);
    EXPECT_EQ(take_error().type, "ValueError");
}

TEST(Wrappers, MembersTakeCppArguments) {
    py::list l;
    l.append(1);
    l.append("two");
    // Inserting at 0 shifts the earlier items: after the extend the list is [3.5, 1, "two", 4],
    // which puts "two" at index 2.
    l.insert(0, 3.5);
    l.extend(py::make_tuple(4));
    EXPECT_EQ(py::len(l), 4);
    EXPECT_EQ(l.index("two"), 2);
    EXPECT_EQ(l.count(1), 1);
    py::dict d;
    d.update(py::dict(py::eval("{'a': 1}")));
    EXPECT_TRUE(d.has_key("a"));
    // "b" is absent, so the C++ default 7 comes back as a Python integer.
    EXPECT_EQ(PyLong_AsLong(d.get("b", 7).ptr()), 7);
    py::str s("a-b-c");
    EXPECT_EQ(py::len(s.split("-")), 3);
    EXPECT_EQ(text(s.replace("-", "+")), "a+b+c");
    EXPECT_EQ(s.find("b"), 2);
    EXPECT_EQ(s.count("-"), 2);
    EXPECT_TRUE(s.startswith("a-"));
    EXPECT_EQ(text(py::str(",").join(py::make_tuple("x", "y"))), "x,y");
}

TEST(Wrappers, ObjectManagerTraits) {
    namespace cv = py::converter;
    static_assert(cv::is_object_manager_v<py::dict>);
    static_assert(cv::is_object_manager_v<py::object const &>);
    static_assert(!cv::is_object_manager_v<int>);
    EXPECT_EQ(cv::object_manager_traits<py::dict>::get_pytype(), &PyDict_Type);
    EXPECT_EQ(cv::object_manager_traits<py::str>::get_pytype(),
              quorl::python::compat::text_type());
    // A plain object may hold a value of any Python type, so there is no single type to report.
    EXPECT_EQ(cv::object_manager_traits<py::object>::get_pytype(), nullptr);
    EXPECT_EQ(cv::to_python_value<py::list const &>::get_pytype(), &PyList_Type);
    EXPECT_EQ(cv::expected_pytype_for_arg<py::dict const &>::get_pytype(), &PyDict_Type);
    // The records of list, dict, tuple and str name their Python types from load time on.
    EXPECT_EQ(cv::registered<py::list>::converters.m_python_class, &PyList_Type);
    EXPECT_EQ(cv::registered<py::dict>::converters.m_python_class, &PyDict_Type);
    EXPECT_EQ(cv::registered<py::tuple>::converters.m_python_class, &PyTuple_Type);
    EXPECT_EQ(cv::registered<py::str>::converters.m_python_class,
              quorl::python::compat::text_type());
    EXPECT_EQ(cv::registry::query(py::type_id<py::long_>()), nullptr);

    py::list l;
    // The inner block destroys both converters before the count is read again, so an unchanged
    // count shows that neither the refused nor the accepted conversion kept a reference.
    Py_ssize_t before = Py_REFCNT(l.ptr());
    {
        cv::arg_from_python<py::dict> as_dict(l.ptr());
        EXPECT_FALSE(as_dict.convertible());
        cv::arg_from_python<py::list const &> as_list(l.ptr());
        ASSERT_TRUE(as_list.convertible());
        EXPECT_EQ(as_list().ptr(), l.ptr());
    }
    EXPECT_EQ(Py_REFCNT(l.ptr()), before);
    EXPECT_FALSE(PyErr_Occurred());

    // The result is the same list with one more reference, owned by the caller, hence the
    // Py_DECREF below.
    PyObject *r = cv::to_python_value<py::list>()(l);
    EXPECT_EQ(r, l.ptr());
    EXPECT_EQ(Py_REFCNT(l.ptr()), before + 1);
    Py_DECREF(r);

    EXPECT_THROW(cv::object_manager_traits<py::tuple>::borrow(l.ptr()), py::error_already_set);
    EXPECT_EQ(take_error().message,
              "Expecting an object of type tuple; got an object of type list instead");
}

TEST(NumericArray, QueriesNeverRaiseAndClearThePendingError) {
    namespace numeric = py::numeric;
    // The names are set by a static call and not on one object, so the test ends by calling it
    // again without arguments, keeping the made-up module away from later tests.
    numeric::array::set_module_and_type("quorl_no_array_module_here", "Type");
    // An unrelated error is planted first: the query has to answer false and also leave nothing
    // pending. It is planted again below because this check clears it.
    PyErr_SetString(PyExc_KeyError, "unrelated");
    EXPECT_FALSE(numeric::aux::array_object_manager_traits::check(Py_None));
    EXPECT_FALSE(PyErr_Occurred());
    PyErr_SetString(PyExc_KeyError, "unrelated");
    EXPECT_EQ(numeric::array::get_module_name(), "quorl_no_array_module_here");
    EXPECT_FALSE(PyErr_Occurred());
    // Unlike the queries, construction needs the array type itself, so here the failed import
    // surfaces as an exception.
    EXPECT_THROW(numeric::array(py::make_tuple(1)), py::error_already_set);
    auto e = take_error();
    EXPECT_EQ(e.type, "ImportError");
    EXPECT_EQ(e.message,
              "No module named 'quorl_no_array_module_here' or its type 'Type' did not follow "
              "the NumPy protocol");
    numeric::aux::array_object_manager_traits a, b;
    a = b; // exported, does nothing
    numeric::array::set_module_and_type();
}

TEST(Wrappers, StrFromBytesThatAreNotUtf8) {
    EXPECT_THROW(py::str("\xff\xfe"), py::error_already_set);
    EXPECT_EQ(take_error().type, "UnicodeDecodeError");
    char const bad[] = "ok\xff";
    // The range covers 'o', 'k' and the invalid byte but not the terminating NUL; a valid start
    // does not save the text.
    EXPECT_THROW(py::str(bad, bad + 3), py::error_already_set);
    EXPECT_EQ(take_error().type, "UnicodeDecodeError");
}

TEST(Wrappers, UnpackedCallsCheckTheirArguments) {
    // The lambda hands back what it received: r[0] is the tuple of positional arguments and r[1]
    // the dictionary of keyword arguments.
    py::object f = py::eval("lambda *a, **k: (a, k)");
    py::list items(py::make_tuple(1, 2));
    // Any iterable gives the positional arguments, as f(*items) does in Python.
    py::object r = f(*items);
    EXPECT_EQ(py::len(r[0]), 2);
    // An integer is not iterable, so unpacking it fails with TypeError.
    EXPECT_THROW(f(*py::object(3)), py::error_already_set);
    EXPECT_EQ(take_error().type, "TypeError");
    py::dict kw;
    kw["x"] = 1;
    EXPECT_EQ(py::len(f(*py::tuple(), **kw)[1]), 1);
    // A list is accepted after * but not after **, where a dictionary is required.
    EXPECT_THROW(f(*py::tuple(), **items), py::error_already_set);
    EXPECT_EQ(take_error().message, "argument after ** must be a dict, not list");
}
