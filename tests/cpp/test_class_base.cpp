// Class construction from C++: bases, module names, scopes, registry links and the class-level
// members that only the class wrapper reaches.
#include "test_support.hpp"

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/object/class_types.hpp>
#include <quorl/python/object/instance.hpp>
#include <quorl/python/object/make_instance.hpp>
#include <quorl/python/object/value_holder.hpp>

#include <string>

namespace py = quorl::python;
using quorl_test::take_error;

namespace {

// The protected members, as the class wrapper uses them.
struct test_class : py::objects::class_base {
    using class_base::add_property;
    using class_base::add_static_property;
    using class_base::class_base;
    using class_base::def_no_init;
    using class_base::make_method_static;
    using class_base::set_instance_size;
    using class_base::setattr;
};

// Each number makes a distinct C++ type. The registry outlives a single test, so every test takes
// numbers of its own; a reused one would find the class an earlier test registered.
template <int> struct tag {};

// PyModule_New does not enter the module in sys.modules, so the name cannot clash with an
// importable one. The handle takes over the new reference.
py::object module_named(char const *name) {
    return py::object(py::handle<>(PyModule_New(name)));
}

// Borrowed from the class. Looking here sees what is stored on the class itself, while attribute
// access would also search the bases and run descriptors.
PyObject *type_dict(py::object const &cls) {
    return reinterpret_cast<PyTypeObject *>(cls.ptr())->tp_dict;
}

// Gives a marker instead of null for a non-text object, since building a std::string from null is
// undefined; the comparison then fails with a readable value.
std::string text(py::object const &o) {
    char const *utf8 = quorl::python::compat::text_check(o.ptr())
                           ? quorl::python::compat::text_as_utf8(o.ptr(), nullptr)
                           : nullptr;
    return utf8 ? utf8 : "<not text>";
}

// The dictionary lookup returns a borrowed reference, so borrowed() has to add one for the object
// to own.
py::object builtin(char const *name) {
    return py::object(py::borrowed(PyDict_GetItemString(PyEval_GetBuiltins(), name)));
}

// Needed for names such as __reduce__, which every class inherits from `object`: attribute lookup
// would succeed even if the library had written nothing.
bool own_key(py::object const &cls, char const *key) {
    return PyDict_GetItemString(type_dict(cls), key) != nullptr;
}

} // namespace

TEST(ClassBase, WithoutBasesDerivesFromTheInstanceTypeAndIsBoundAndRegistered) {
    py::object m = module_named("paint");
    // Makes m the current scope until the test ends. The class created below is bound in it and
    // takes its __module__ from it.
    py::scope in_module(m);
    // The first entry is the class's own C++ type and the ones after it are its bases, so a count
    // of 1 means no bases.
    py::type_info types[] = {py::type_id<tag<1>>()};
    test_class cls("Brush", 1, types, "A brush.");

    py::handle<PyTypeObject> instance_type = py::objects::class_type();
    PyObject *bases = reinterpret_cast<PyTypeObject *>(cls.ptr())->tp_bases;
    ASSERT_EQ(PyTuple_GET_SIZE(bases), 1);
    EXPECT_EQ(PyTuple_GET_ITEM(bases, 0), reinterpret_cast<PyObject *>(instance_type.get()));
    EXPECT_EQ(Py_TYPE(cls.ptr()), py::objects::class_metatype().get());
    EXPECT_EQ(py::object(m.attr("Brush")).ptr(), cls.ptr());
    EXPECT_EQ(text(cls.attr("__module__")), "paint");
    EXPECT_EQ(text(cls.attr("__doc__")), "A brush.");
    EXPECT_TRUE(own_key(cls, "__reduce__"));
    EXPECT_EQ(py::objects::registered_class_object(types[0]).get(),
              reinterpret_cast<PyTypeObject *>(cls.ptr()));
}

TEST(ClassBase, TwoBasesInDeclarationOrderAndTheMissingBaseMessage) {
    py::object m = module_named("shapes");
    py::scope in_module(m);
    py::type_info a[] = {py::type_id<tag<2>>()};
    py::type_info b[] = {py::type_id<tag<3>>()};
    test_class first("First", 1, a, nullptr);
    test_class second("Second", 1, b, nullptr);
    // Without a docstring the library writes none; Python's type creation stores None.
    EXPECT_EQ(PyDict_GetItemString(type_dict(first), "__doc__"), Py_None);

    // A count of 3 is the class itself plus two bases, so tp_bases must have 2 entries, in the
    // order listed here. Both base classes were created above, which the lookup by type requires.
    py::type_info both[] = {py::type_id<tag<4>>(), a[0], b[0]};
    test_class joined("Joined", 3, both, nullptr);
    PyObject *bases = reinterpret_cast<PyTypeObject *>(joined.ptr())->tp_bases;
    ASSERT_EQ(PyTuple_GET_SIZE(bases), 2);
    EXPECT_EQ(PyTuple_GET_ITEM(bases, 0), first.ptr());
    EXPECT_EQ(PyTuple_GET_ITEM(bases, 1), second.ptr());

    // tag<6> has no class, so creation has to fail on the base lookup.
    py::type_info missing[] = {py::type_id<tag<5>>(), py::type_id<tag<6>>()};
    EXPECT_THROW(test_class("Orphan", 2, missing, nullptr), py::error_already_set);
    auto e = take_error();
    EXPECT_EQ(e.type, "RuntimeError");
    EXPECT_EQ(e.message, std::string("extension class wrapper for base class ") +
                             py::type_id<tag<6>>().name() + " has not been created yet");
    // The failure leaves nothing half done: the name is not bound in the module and the class's
    // own type has no registered class.
    EXPECT_FALSE(PyObject_HasAttrString(m.ptr(), "Orphan"));
    EXPECT_FALSE(py::objects::registered_class_object(missing[0]));
}

TEST(ClassBase, OutsideAnyScopeTheClassIsRegisteredButBoundNowhere) {
    // The test depends on no scope being left over from an earlier one, hence ASSERT: with a scope
    // set, the rest would check a different case.
    ASSERT_EQ(py::detail::current_scope, nullptr);
    py::type_info types[] = {py::type_id<tag<7>>()};
    test_class cls("Loose", 1, types, nullptr);
    EXPECT_TRUE(py::objects::registered_class_object(types[0]));
    // No "__module__" from the library; Python's type creation decides (no frame: builtins).
    PyObject *module = PyDict_GetItemString(type_dict(cls), "__module__");
    // Either outcome is accepted, no entry at all or a name that is not empty, because the
    // interpreter decides here and not the library.
    if (module) {
        EXPECT_STRNE(quorl::python::compat::text_as_utf8(module, nullptr), "");
    }
}

TEST(ClassBase, InsideAClassScopeTheModuleComesFromTheEnclosingClass) {
    py::object m = module_named("outer_module");
    py::scope in_module(m);
    py::type_info outer_types[] = {py::type_id<tag<8>>()};
    test_class outer("Outer", 1, outer_types, nullptr);
    // Nested inside in_module, so the class is now the current scope. The guards end in reverse
    // order, which restores the module first and then the empty scope.
    py::scope in_class(outer);
    py::type_info inner_types[] = {py::type_id<tag<9>>()};
    test_class inner("Inner", 1, inner_types, nullptr);
    EXPECT_EQ(py::object(outer.attr("Inner")).ptr(), inner.ptr());
    EXPECT_EQ(text(inner.attr("__module__")), "outer_module");
    // The inner class is bound in the enclosing class alone, although its __module__ names the
    // module.
    EXPECT_FALSE(PyObject_HasAttrString(m.ptr(), "Inner"));
}

TEST(ClassBase, AScopeWithAnEmptyModuleNameWritesNoModuleEntry) {
    py::object m = module_named("");
    py::scope in_module(m);
    py::type_info types[] = {py::type_id<tag<10>>()};
    test_class cls("Nameless", 1, types, nullptr);
    PyObject *module = PyDict_GetItemString(type_dict(cls), "__module__");
    // The library must not store the empty name; an entry made by Python's own type creation is
    // fine as long as it has text.
    if (module) {
        EXPECT_STRNE(quorl::python::compat::text_as_utf8(module, nullptr), "");
    }
}

TEST(ClassBase, RegistryLinks) {
    py::type_info never = py::type_id<tag<11>>();
    // Asked before the query below on purpose: looking up the class of an unknown type must not
    // create a registry entry as a side effect.
    EXPECT_FALSE(py::objects::registered_class_object(never));
    EXPECT_EQ(py::converter::registry::query(never), nullptr);

    py::type_info types[] = {py::type_id<tag<12>>()};
    test_class cls("Linked", 1, types, nullptr);
    py::type_info alias = py::type_id<tag<13>>();
    // Gives alias the class of types[0] without creating a second one, so both C++ types lead to
    // the same Python type object.
    py::objects::copy_class_object(types[0], alias);
    ASSERT_NE(py::converter::registry::query(alias), nullptr);
    EXPECT_EQ(py::objects::registered_class_object(alias).get(),
              reinterpret_cast<PyTypeObject *>(cls.ptr()));

    // A second class for the same C++ type replaces the one the registry returns.
    test_class again("Linked2", 1, types, nullptr);
    EXPECT_EQ(py::objects::registered_class_object(types[0]).get(),
              reinterpret_cast<PyTypeObject *>(again.ptr()));
}

TEST(ClassBase, ClassLevelMembers) {
    py::object m = module_named("members");
    py::scope in_module(m);
    py::type_info types[] = {py::type_id<tag<14>>()};
    test_class cls("Members", 1, types, nullptr);

    cls.set_instance_size(24);
    EXPECT_EQ(PyLong_AsLong(PyDict_GetItemString(type_dict(cls), "__instance_size__")), 24);

    // Enabled with true and then with false: the later call must not clear what the first one
    // stored, so both entries are still True afterwards.
    cls.enable_pickling_(true);
    cls.enable_pickling_(false);
    EXPECT_EQ(PyDict_GetItemString(type_dict(cls), "__safe_for_unpickling__"), Py_True);
    EXPECT_EQ(PyDict_GetItemString(type_dict(cls), "__getstate_manages_dict__"), Py_True);

    // A convenient callable; the property is never read through an instance, so what it computes
    // does not matter.
    py::object len_function = builtin("len");
    cls.add_property("size", len_function, "The size.");
    py::object property = py::object(py::borrowed(PyDict_GetItemString(type_dict(cls), "size")));
    EXPECT_EQ(Py_TYPE(property.ptr()), &PyProperty_Type);
    EXPECT_EQ(text(property.attr("__doc__")), "The size.");
    // With a getter and no setter, fset is None and the property is read-only.
    EXPECT_TRUE(py::object(property.attr("fset")).is_none());

    cls.setattr("plain", len_function);
    cls.make_method_static("plain");
    // Read from the dictionary because attribute access would unwrap the staticmethod and return
    // the plain function.
    EXPECT_EQ(Py_TYPE(PyDict_GetItemString(type_dict(cls), "plain")), &PyStaticMethod_Type);

    // The method is looked up in the class's dictionary, so a missing name is a KeyError and not
    // an AttributeError.
    EXPECT_THROW(cls.make_method_static("absent"), py::error_already_set);
    EXPECT_EQ(take_error().type, "KeyError");

    // Present but not callable, which must be told apart from the missing name above.
    cls.setattr("number", py::object(3));
    EXPECT_THROW(cls.make_method_static("number"), py::error_already_set);
    auto e = take_error();
    EXPECT_EQ(e.type, "TypeError");
    EXPECT_EQ(e.message, "staticmethod expects callable object; got an object of type int, which "
                         "is not callable");

    cls.def_no_init();
    EXPECT_EQ(text(cls.attr("__init__").attr("__doc__")),
              "Raises an exception\nThis class cannot be instantiated from Python\n");
    // Creating the instance runs the installed __init__, which raises. The C API reports that as
    // null with the error pending, not as a C++ exception.
    EXPECT_EQ(PyObject_CallNoArgs(cls.ptr()), nullptr);
    e = take_error();
    EXPECT_EQ(e.type, "RuntimeError");
    EXPECT_EQ(e.message, "This class cannot be instantiated from Python");
}

// An instance holding a trivially destructible value is released without destroying its holder;
// any value with a destructor of its own is destroyed.
TEST(InstanceHolder, OnlyTriviallyDestructibleValuesLeaveNothingToRun) {
    struct plain {
        double x, y;
    };
    // release() gives up the reference without dropping it and the new handle takes it over, so
    // the count stays balanced while the pointer changes from PyTypeObject to PyObject.
    py::object meta(
        py::handle<>(reinterpret_cast<PyObject *>(py::objects::class_metatype().release())));
    py::object base(
        py::handle<>(reinterpret_cast<PyObject *>(py::objects::class_type().release())));
    // Calls the metaclass like type(name, bases, dict). This makes a bare extension class with no
    // C++ type of its own, which can then hold either value type.
    py::object cls = meta("Held", py::make_tuple(base), py::dict());
    auto *type = reinterpret_cast<PyTypeObject *>(cls.ptr());
    py::object trivial(py::handle<>(
        py::objects::make_instance_of<py::objects::value_holder<plain>>(type, plain{1.0, 2.0})));
    py::object text(py::handle<>(
        py::objects::make_instance_of<py::objects::value_holder<std::string>>(type, "text")));
    // Reads the head of the instance's holder chain; each instance here was made with one holder,
    // so the head is the one under test.
    auto holder_of = [](py::object const &o) {
        return reinterpret_cast<py::objects::instance<> *>(o.ptr())->holders;
    };
    ASSERT_NE(holder_of(trivial), nullptr);
    // Two doubles need no destructor, while std::string has one that must run or its storage could
    // leak.
    EXPECT_TRUE(holder_of(trivial)->nothing_to_run());
    EXPECT_FALSE(holder_of(text)->nothing_to_run());
    // Compared as void pointers, so the check is on addresses: the holder base must lie at the
    // very start of the value_holder, with no offset between the two.
    EXPECT_EQ(
        static_cast<void *>(holder_of(trivial)),
        static_cast<void *>(static_cast<py::objects::value_holder<plain> *>(holder_of(trivial))));
}
