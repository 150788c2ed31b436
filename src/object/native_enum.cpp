// Python enumerations made from C++ enumerations: the declaration collected by native_enum<E>,
// the class made from it with the enum module's functional interface, and the conversions.
#include "python_compat.hpp"

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/import.hpp>
#include <quorl/python/native_enum.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/scope.hpp>
#include <quorl/python/str.hpp>

#include "capi.hpp"
#include "interpreter_lifetime.hpp"

#include <string>

namespace quorl::python::objects {

namespace {

api::object text(char const *s) {
    return detail::take(compat::text_from_string(s));
}

// Pickles a named member by name, so that a pickle survives renumbering; a combination of flags
// without a name of its own by value.
char const reduce_source[] = R"py(
def __reduce_ex__(self, protocol):
    cls = type(self)
    name = self._name_
    if name is not None and cls._member_map_.get(name) is self:
        return getattr, (cls, name)
    return cls, (self._value_,)
)py";

// Made for each enumeration, not kept: a function kept from one interpreter lifetime to the
// next would run with the globals of a finalised interpreter.
api::object reduce_function() {
    api::object ns = detail::take(PyDict_New());
    // The function body looks up `type` and `getattr` through the globals it was defined with, so
    // the namespace is given the running interpreter's builtins before the source runs.
    if (PyDict_SetItemString(ns.ptr(), "__builtins__", PyEval_GetBuiltins()) < 0)
        throw_error_already_set();
    // The same dictionary serves as globals and locals, so the `def` leaves the function in `ns`,
    // where the next line reads it. The function then keeps that dictionary alive as its globals.
    detail::take(PyRun_String(reduce_source, Py_file_input, ns.ptr(), ns.ptr()));
    return ns["__reduce_ex__"];
}

api::object enum_module() {
    return python::import("enum");
}

} // namespace

// What is collected between construction and finalize(). `cls` doubles as the state flag: while it
// is None values may still be added, and once it is set the declaration is closed. `members` is a
// list because its order is the order in which the enumeration defines its members.
struct native_enum_base::declaration {
    api::object name;
    api::object scope;
    api::object module_name;
    api::object qualname;
    api::object base;
    api::object doc;
    api::object members;     // list of (name, number)
    api::object member_docs; // dict name -> doc
    api::object cls;         // None until created
    type_info id;
    // Not called in this class: finalize() hands these three to the converter registry under `id`.
    to_python_function to_python;
    convertible_function convertible;
    constructor_function construct;
};

// Resolves the textual base to a class object, then delegates to the constructor below. A null
// `base` means "enum.IntEnum".
native_enum_base::native_enum_base(char const *name, char const *base, char const *doc,
                                   type_info id, to_python_function to_python,
                                   convertible_function convertible,
                                   constructor_function construct)
    : native_enum_base(
          name,
          [&] {
              std::string const path = base ? base : "enum.IntEnum";
              // The last dot separates module from class, so a module inside a package works too:
              // "enum.IntEnum" has its dot at 4 and gives "enum" and "IntEnum", while "a.b.C"
              // imports "a.b" and reads "C".
              std::string::size_type const dot = path.rfind('.');
              if (dot == std::string::npos) {
                  PyErr_Format(PyExc_ValueError,
                               "native_enum(\"%s\"): the base \"%s\" is not a "
                               "dotted name such as \"enum.IntEnum\"",
                               name, path.c_str());
                  throw_error_already_set();
              }
              api::object module = python::import(path.substr(0, dot).c_str());
              return api::getattr(module, path.substr(dot + 1).c_str());
          }(),
          doc, id, to_python, convertible, construct) {}

native_enum_base::native_enum_base(char const *name, api::object const &base, char const *doc,
                                   type_info id, to_python_function to_python,
                                   convertible_function convertible,
                                   constructor_function construct)
    : m_declaration(nullptr) {
    api::object enum_class = enum_module().attr("Enum");
    // PyObject_IsSubclass raises its own TypeError when its first argument is not a class. Testing
    // for a type first turns that case into 0, so it gets the clearer message below, and -1 is
    // left for real errors from the check.
    int const is_enum =
        PyType_Check(base.ptr()) ? PyObject_IsSubclass(base.ptr(), enum_class.ptr()) : 0;
    if (is_enum < 0)
        throw_error_already_set();
    if (!is_enum) {
        api::object shown = detail::take(PyObject_Repr(base.ptr()));
        compat::raise_format(PyExc_TypeError,
                             "native_enum(\"%s\"): the base must be an enumeration class such as "
                             "enum.IntEnum, not %U",
                             name, shown.ptr());
        throw_error_already_set();
    }
    // The destructor does not run for an object whose constructor throws, so the catch block has
    // to free the declaration itself.
    auto d = new declaration{};
    m_declaration = d;
    try {
        scope current;
        d->name = text(name);
        d->scope = current;
        d->module_name = python::detail::scope_module_name();
        d->qualname = d->name;
        // Inside a class the qualified name carries the outer one: "Color" declared in a class
        // with `__qualname__` "Outer" becomes "Outer.Color". In any other scope it stays "Color".
        if (PyType_Check(current.ptr()))
            d->qualname = detail::take(compat::text_format(
                "%U.%s", api::object(api::getattr(current, "__qualname__")).ptr(), name));
        d->base = base;
        // Without a doc the field stays None, which finalize() takes as the sign to leave the
        // class's own `__doc__` alone.
        if (doc)
            d->doc = text(doc);
        d->members = detail::take(PyList_New(0));
        d->member_docs = detail::take(PyDict_New());
        d->id = id;
        d->to_python = to_python;
        d->convertible = convertible;
        d->construct = construct;
    } catch (...) {
        delete d;
        m_declaration = nullptr;
        throw;
    }
}

native_enum_base::~native_enum_base() {
    // Does not create the class: a declaration destroyed before finalize() registers nothing.
    // After finalize() the class lives on through the reference the registry was given.
    delete m_declaration;
}

// None until finalize() has succeeded.
api::object native_enum_base::python_class() const {
    return m_declaration->cls;
}

bool native_enum_base::finalized() const noexcept {
    return !m_declaration->cls.is_none();
}

// Takes over the caller's reference to `value`. It is wrapped before anything can throw, so each
// error path below releases it.
void native_enum_base::add_value(char const *name, PyObject *value, char const *doc) {
    api::object number = detail::take(value);
    declaration &d = *m_declaration;
    if (finalized()) {
        compat::raise_format(
            PyExc_RuntimeError,
            "native_enum(\"%U\"): value(\"%s\") after the enumeration was created; "
            "declare every value before export_values() or finalize()",
            d.name.ptr(), name);
        throw_error_already_set();
    }
    api::object key = text(name);
    // Only names must be unique. Two names with the same number are accepted, and the enum module
    // makes the later one an alias of the first.
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(d.members.ptr()); i < n; ++i) {
        PyObject *existing = PyTuple_GET_ITEM(PyList_GET_ITEM(d.members.ptr(), i), 0);
        int const same = PyObject_RichCompareBool(existing, key.ptr(), Py_EQ);
        if (same < 0)
            throw_error_already_set();
        if (same) {
            compat::raise_format(PyExc_ValueError,
                                 "native_enum(\"%U\"): the name \"%s\" is given twice",
                                 d.name.ptr(), name);
            throw_error_already_set();
        }
    }
    // The list takes its own reference to the tuple, so `pair` can release its one at the end of
    // the function.
    api::object pair = detail::take(PyTuple_Pack(2, key.ptr(), number.ptr()));
    if (PyList_Append(d.members.ptr(), pair.ptr()) < 0)
        throw_error_already_set();
    if (doc && PyDict_SetItem(d.member_docs.ptr(), key.ptr(), text(doc).ptr()) < 0)
        throw_error_already_set();
}

// Repeated calls do nothing, which lets export_values() call it unconditionally. `d.cls` is
// assigned as the last step, so finalized() turns true only after the class has been made and both
// converters are registered.
void native_enum_base::finalize() {
    declaration &d = *m_declaration;
    if (finalized())
        return;
    // base(name, [(name, number), ...], module=..., qualname=...): the functional interface.
    api::object args = detail::take(PyTuple_Pack(2, d.name.ptr(), d.members.ptr()));
    // The functional interface otherwise guesses the module from the calling Python frame, which
    // for a call from C++ is not the module being defined. Pickling finds the class by module and
    // qualified name, so both are passed explicitly.
    api::object keywords = detail::take(PyDict_New());
    if (d.module_name && PyDict_SetItemString(keywords.ptr(), "module", d.module_name.ptr()) < 0)
        throw_error_already_set();
    if (PyDict_SetItemString(keywords.ptr(), "qualname", d.qualname.ptr()) < 0)
        throw_error_already_set();
    api::object cls = detail::take(PyObject_Call(d.base.ptr(), args.ptr(), keywords.ptr()));
    if (!d.doc.is_none())
        api::setattr(cls, "__doc__", d.doc);
    // PyDict_Next lends its references and needs the dictionary unchanged during the loop; the
    // body writes to members, not to `member_docs`. An alias resolves to the same member object as
    // the first name, so with docs on both RED = 1 and CRIMSON = 1 the one declared later stays.
    PyObject *key, *doc;
    Py_ssize_t position = 0;
    while (PyDict_Next(d.member_docs.ptr(), &position, &key, &doc))
        api::setattr(api::getattr(cls, api::object(borrowed(key))), "__doc__",
                     api::object(borrowed(doc)));
    api::setattr(cls, "__reduce_ex__", reduce_function());
    if (!d.scope.is_none())
        api::setattr(d.scope, d.name, cls);

    // The registry hands out its record as const; the cast allows the class to be entered in it.
    auto &r = const_cast<converter::registration &>(converter::registry::lookup(d.id));
    // `m_python_class` is a raw pointer and holds no reference of its own, hence the explicit one.
    Py_INCREF(cls.ptr()); // the registry's, until the process (or the interpreter) ends
    r.m_python_class = reinterpret_cast<PyTypeObject *>(cls.ptr());
    python::detail::watch_interpreter_lifetime();
    converter::registry::insert(d.to_python, d.id, nullptr);
    converter::registry::insert(d.convertible, d.construct, d.id, nullptr);
    d.cls = cls;
}

void native_enum_base::export_values() {
    finalize();
    declaration &d = *m_declaration;
    // `__members__` includes aliases, which iterating over the class would skip, so each declared
    // name is exported.
    api::object members = api::getattr(d.cls, "__members__");
    api::object items = detail::take(PySequence_List(api::object(members.attr("items")()).ptr()));
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(items.ptr()); i < n; ++i) {
        PyObject *pair = PyList_GET_ITEM(items.ptr(), i);
        api::setattr(d.scope, api::object(borrowed(PyTuple_GET_ITEM(pair, 0))),
                     api::object(borrowed(PyTuple_GET_ITEM(pair, 1))));
    }
}

namespace {

// The enumeration module keeps its value-to-member map in the class's own dictionary: read there,
// it costs a dictionary lookup instead of attribute lookup through the enumeration metaclass.
// None when the class keeps none, as a class made otherwise may.
api::object value_to_member_map(PyTypeObject *cls) {
    static detail::lifetime_name map_name("_value2member_map_");
    PyObject *const name = map_name.get();
    if (!name)
        throw_error_already_set();
    // Holding the dictionary keeps the borrowed `map` valid until it is wrapped in an owning
    // object below.
    api::object dict = detail::take(compat::type_dict(cls));
    PyObject *map = PyDict_GetItemWithError(dict.ptr(), name);
    if (!map && PyErr_Occurred())
        throw_error_already_set();
    return map ? api::object(borrowed(map)) : api::object();
}

} // namespace

// Takes over the reference to `value` and returns a new reference to the member. The usual case is
// answered from the class's value map; calling the class is left for values the map lacks, such as
// a flag combination not met before.
PyObject *native_enum_base::to_python(PyTypeObject *cls, PyObject *value, type_info id) {
    api::object number = detail::take(value);
    if (!cls) {
        PyErr_Format(PyExc_TypeError,
                     "No to_python (by-value) converter found for C++ type: %s (its "
                     "native_enum has not been created yet)",
                     id.name());
        throw_error_already_set();
    }
    PyObject *const c = reinterpret_cast<PyObject *>(cls);
    api::object by_value = value_to_member_map(cls);
    // The None returned for a class without a map fails this test too and goes on to the call.
    if (PyDict_CheckExact(by_value.ptr())) {
        PyObject *member = PyDict_GetItemWithError(by_value.ptr(), number.ptr());
        if (member)
            return Py_NewRef(member);
        if (PyErr_Occurred())
            throw_error_already_set();
    }
    // For an ordinary enumeration a number without a member ends here in the enum module's
    // ValueError.
    api::object result = detail::take(PyObject_CallFunctionObjArgs(c, number.ptr(), nullptr));
    // A flag class may conform a value to its members (enum.Flag's default boundary under 3.11)
    // and silently drop bits the C++ value has: refused instead, so a value never changes.
    api::object kept = PyObject_TypeCheck(result.ptr(), cls)
                           ? detail::take(PyObject_GetAttrString(result.ptr(), "_value_"))
                           : result;
    // With flag members 1 and 2, the value 5 conformed to the members becomes 1; 1 differs from 5,
    // so the conversion is refused. A result that is not an instance of the class, such as a plain
    // int, is compared directly.
    int const same = PyObject_RichCompareBool(kept.ptr(), number.ptr(), Py_EQ);
    if (same < 0)
        throw_error_already_set();
    if (!same) {
        compat::raise_format(PyExc_ValueError,
                             "%R has bits outside the members of %s, which it would drop",
                             number.ptr(), cls->tp_name);
        throw_error_already_set();
    }
    return Py_NewRef(result.ptr());
}

// A non-null result only says that conversion may be tried; it is `source` itself, not a pointer
// to a C++ value.
void *native_enum_base::convertible(PyTypeObject *cls, PyObject *source) noexcept {
    if (!cls)
        return nullptr;
    if (PyObject_TypeCheck(source, cls))
        return source;
    // Only an exact int passes, so True and False do not, and only for int-based enumerations.
    // Whether the number has a member is not checked here: number_of() finds out when it calls the
    // class.
    if (PyLong_CheckExact(source) && PyType_IsSubtype(cls, &PyLong_Type))
        return source;
    return nullptr;
}

// Returns a new reference to an int, which may be the member itself and not a plain number.
PyObject *native_enum_base::number_of(PyTypeObject *cls, PyObject *source) {
    PyObject *const c = reinterpret_cast<PyObject *>(cls);
    api::object member = PyObject_TypeCheck(source, cls)
                             ? api::object(borrowed(source))
                             : detail::take(PyObject_CallFunctionObjArgs(
                                   c, source, nullptr)); // ValueError if no member
    // A member that is an int is its own number: its int value is what PyNumber_Index would copy
    // out, and reading it in place saves making that copy on every argument.
    if (PyLong_Check(member.ptr()))
        return Py_NewRef(member.ptr());
    if (PyType_IsSubtype(cls, &PyLong_Type))
        return expect_non_null(PyNumber_Index(member.ptr()));
    // Members of an enumeration not based on int carry their number in `_value_`, which may be of
    // any type, so it is checked before use.
    api::object number = api::getattr(member, "_value_");
    if (!PyLong_Check(number.ptr())) {
        compat::raise_format(PyExc_TypeError, "the value of %R is not an int", member.ptr());
        throw_error_already_set();
    }
    return expect_non_null(PyNumber_Index(number.ptr()));
}

void native_enum_base::value_out_of_range(PyTypeObject *cls, PyObject *value) {
    // `value` may be the member itself (see number_of): the message names its plain number.
    api::object number = detail::take(PyNumber_Index(value));
    compat::raise_format(PyExc_OverflowError, "%R does not fit the C++ type of %s", number.ptr(),
                         cls->tp_name);
    throw_error_already_set();
}

} // namespace quorl::python::objects
