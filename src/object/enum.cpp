// Enumerations: the "Quorl.Python.enum" base type, an int subclass whose values carry a name, and
// the enumeration classes derived from it.
#include "python_compat.hpp"

#include "capi.hpp"
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/object/enum_base.hpp>
#include <quorl/python/scope.hpp>
#include <quorl/python/type_id.hpp>

#include "interpreter_lifetime.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorl::python::objects {

namespace {

// An enumeration value is an int object followed by one owned reference, its name (null for
// an unnamed value). An int subclass is a variable-size object whose digits start inside the
// int header and run past it as far as the number needs, so a name at a fixed offset would be
// overwritten by any number that needs more digits than the base size leaves room for (on this
// platform every long beyond 2**60 does). The name therefore sits right after the digits this
// value actually has, at a pointer-aligned address. The type's basic size reserves one pointer
// beyond the int header, so that address always lies inside the allocation: Python allocates
// basic size plus (digits + 1) items, and the digit area starts below the int header's end.
constexpr std::size_t enum_basic_size = compat::int_header_size + sizeof(PyObject *);

PyObject **name_slot(PyObject *self) {
    std::size_t end = compat::int_digits_end(self);
    std::size_t const align = alignof(PyObject *);
    std::size_t offset = (end + align - 1) / align * align;
    return reinterpret_cast<PyObject **>(reinterpret_cast<char *>(self) + offset);
}

PyObject *module_of(PyObject *self) {
    // "__module__" comes from the class; an enumeration class may lack it when neither this
    // library nor Python's type creation could name a module.
    PyObject *module = PyObject_GetAttrString(self, "__module__");
    if (!module && PyErr_ExceptionMatches(PyExc_AttributeError))
        PyErr_Clear();
    return module;
}

PyObject *enum_repr(PyObject *self) {
    PyObject *name = *name_slot(self);
    char const *class_name = Py_TYPE(self)->tp_name;
    PyObject *module = module_of(self);
    if (!module && PyErr_Occurred())
        return nullptr;
    PyObject *result;
    if (name) {
        result = module ? compat::text_format("%S.%s.%S", module, class_name, name)
                        : compat::text_format("%s.%S", class_name, name);
    } else {
        // The int's own text, so numbers beyond the range of long print too.
        PyObject *number = compat::int_type()->tp_repr(self);
        result = !number  ? nullptr
                 : module ? compat::text_format("%S.%s(%S)", module, class_name, number)
                          : compat::text_format("%s(%S)", class_name, number);
        Py_XDECREF(number);
    }
    Py_XDECREF(module);
    return result;
}

PyObject *enum_str(PyObject *self) {
    PyObject *name = *name_slot(self);
    if (name)
        return Py_NewRef(name);
    // int's tp_str is object's, which would come back to enum_repr: use int's text directly.
    return compat::int_type()->tp_repr(self);
}

PyObject *enum_get_name(PyObject *self, void *) {
    PyObject *name = *name_slot(self);
    if (!name) {
        PyErr_Format(PyExc_AttributeError, "'%.200s' object has no attribute 'name'",
                     Py_TYPE(self)->tp_name);
        return nullptr;
    }
    return Py_NewRef(name);
}

int enum_traverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(*name_slot(self));
    return 0;
}

int enum_clear(PyObject *self) {
    Py_CLEAR(*name_slot(self));
    return 0;
}

void enum_dealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(*name_slot(self));
    Py_TYPE(self)->tp_free(self);
}

// Pickling, with every protocol, and copying: a named value is found again by its name on its
// class, so that it comes back as the very same object; an unnamed one is made again from its
// class and its number, and its dictionary, if it has one. (The default reduction names the first
// static type among the class's bases, this one, which no module holds: protocols 0 and 1 could
// not store it; the later protocols gave back an unnamed value.)
PyObject *enum_reduce(PyObject *self, PyObject *) {
    PyObject *cls = reinterpret_cast<PyObject *>(Py_TYPE(self));
    if (PyObject *name = *name_slot(self)) {
        PyObject *builtins = PyEval_GetBuiltins(); // borrowed
        PyObject *lookup = builtins ? PyDict_GetItemString(builtins, "getattr") : nullptr;
        if (!lookup) {
            PyErr_SetString(PyExc_RuntimeError, "the built-in getattr is not available");
            return nullptr;
        }
        return Py_BuildValue("(O(OO))", lookup, cls, name);
    }
    PyObject *number = PyObject_CallOneArg(reinterpret_cast<PyObject *>(compat::int_type()), self);
    if (!number)
        return nullptr;
    // A Python subclass may give its values a dictionary: its contents are the state.
    PyObject *state = PyObject_GetAttrString(self, "__dict__");
    if (!state) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            Py_DECREF(number);
            return nullptr;
        }
        PyErr_Clear();
    } else if (PyDict_Check(state) && PyDict_Size(state) == 0) {
        Py_CLEAR(state);
    }
    PyObject *result = state ? Py_BuildValue("(O(O)O)", cls, number, state)
                             : Py_BuildValue("(O(O))", cls, number);
    Py_XDECREF(state);
    Py_DECREF(number);
    return result;
}

PyMethodDef enum_methods[] = {{"__reduce__", enum_reduce, METH_NOARGS, nullptr},
                              {nullptr, nullptr, 0, nullptr}};

PyGetSetDef enum_getset[] = {{"name", enum_get_name, nullptr, nullptr, nullptr},
                             {nullptr, nullptr, nullptr, nullptr, nullptr}};

// The slots that do not depend on the run time are filled when the library loads.
PyTypeObject make_enum_type() {
    PyTypeObject t = detail::static_type("Quorl.Python.enum");
    t.tp_basicsize = static_cast<Py_ssize_t>(enum_basic_size);
    t.tp_dealloc = enum_dealloc;
    t.tp_repr = enum_repr;
    t.tp_str = enum_str;
    t.tp_getset = enum_getset;
    t.tp_methods = enum_methods;
    // Python refuses a garbage-collected type without a traverse function. The name refers to
    // nothing but a string, but visiting it keeps the collector's view of the object complete.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_BASETYPE;
    t.tp_traverse = enum_traverse;
    t.tp_clear = enum_clear;
    return t;
}

PyTypeObject enum_type_object = make_enum_type();

PyTypeObject *enum_type() {
    if (!detail::ready_static_type(enum_type_object, &PyType_Type, compat::int_type()))
        throw_error_already_set();
    return &enum_type_object;
}

// An interned string, made on first use in each interpreter lifetime (null with the error set on
// failure).
PyObject *interned(char const *text) {
    static detail::lifetime_name values("values");
    static detail::lifetime_name names("names");
    return std::strcmp(text, "values") == 0 ? values.get() : names.get();
}

PyObject *expect_dict(PyObject *candidate) {
    if (!PyDict_Check(candidate)) {
        PyErr_Format(PyExc_TypeError,
                     "Expecting an object of type %s; got an object of type %s instead",
                     PyDict_Type.tp_name, Py_TYPE(candidate)->tp_name);
        throw_error_already_set();
    }
    return candidate;
}

// The class attribute "values" or "names", checked to be a dictionary. The names are interned
// once: conversions to Python read "values" on every call.
api::object class_dictionary(PyObject *cls, char const *which) {
    PyObject *const values_key = interned("values");
    PyObject *const names_key = interned("names");
    PyObject *key = std::strcmp(which, "values") == 0 ? values_key : names_key;
    if (!key)
        throw_error_already_set();
    api::object d(reinterpret_cast<detail::new_reference_t *>(PyObject_GetAttr(cls, key)));
    expect_dict(d.ptr());
    return d;
}

api::object new_enum_class(char const *name, char const *doc) {
    PyTypeObject *base = enum_type();
    handle<> dict(PyDict_New());
    auto put = [&](char const *key, PyObject *value) {
        handle<> owned(value);
        if (PyDict_SetItemString(dict.get(), key, owned.get()) < 0)
            throw_error_already_set();
    };
    put("__slots__", PyTuple_New(0));
    put("values", PyDict_New());
    put("names", PyDict_New());
    api::object module_name = detail::scope_module_name();
    if (module_name)
        put("__module__", Py_NewRef(module_name.ptr()));
    if (doc)
        put("__doc__", compat::text_from_string(doc));

    handle<> name_text(compat::text_from_string(name));
    handle<> bases(PyTuple_Pack(1, reinterpret_cast<PyObject *>(base)));
    return api::object(reinterpret_cast<detail::new_reference_t *>(
        PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject *>(&PyType_Type), name_text.get(),
                                     bases.get(), dict.get(), nullptr)));
}

} // namespace

enum_base::enum_base(char const *name, to_python_function to_python,
                     convertible_function convertible, constructor_function construct,
                     type_info id, char const *doc)
    : api::object(new_enum_class(name, doc)) {
    // Bound even outside any scope, where assigning to None fails and throws.
    scope current;
    api::setattr(current, name, *this);

    auto &r = const_cast<converter::registration &>(converter::registry::lookup(id));
    Py_INCREF(ptr());
    r.m_python_class = reinterpret_cast<PyTypeObject *>(ptr());
    detail::watch_interpreter_lifetime();
    converter::registry::insert(to_python, id, nullptr);
    converter::registry::insert(convertible, construct, id, nullptr);
}

enum_base::~enum_base() = default;

void enum_base::add_value(char const *name, long value) {
    api::object name_text(
        reinterpret_cast<detail::new_reference_t *>(compat::text_from_string(name)));
    api::object number(reinterpret_cast<detail::new_reference_t *>(compat::int_from_long(value)));
    api::object enumerator = (*this)(number);
    api::setattr(*this, name_text, enumerator);

    api::setitem(class_dictionary(ptr(), "values"), number, enumerator);

    PyObject **slot = name_slot(enumerator.ptr());
    PyObject *old = *slot;
    *slot = Py_NewRef(name_text.ptr());
    Py_XDECREF(old);

    api::setitem(class_dictionary(ptr(), "names"), api::getattr(enumerator, "name"), enumerator);
}

void enum_base::export_values() {
    api::object items = class_dictionary(ptr(), "names").attr("items")();
    api::object pairs(reinterpret_cast<detail::new_reference_t *>(PySequence_List(items.ptr())));
    scope current;
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(pairs.ptr()); i < n; ++i) {
        PyObject *pair = PyList_GET_ITEM(pairs.ptr(), i);
        api::object key(borrowed(PySequence_Fast_GET_ITEM(pair, 0)));
        api::object value(borrowed(PySequence_Fast_GET_ITEM(pair, 1)));
        api::setattr(current, key, value);
    }
}

PyObject *enum_base::to_python(PyTypeObject *type, long value) {
    PyObject *cls = reinterpret_cast<PyObject *>(type);
    api::object values = class_dictionary(cls, "values");
    api::object number(reinterpret_cast<detail::new_reference_t *>(compat::int_from_long(value)));
    // values.get(number, None): the dictionary is exactly a dict (checked above).
    PyObject *found = PyDict_GetItemWithError(values.ptr(), number.ptr());
    if (!found && PyErr_Occurred())
        throw_error_already_set();
    api::object entry = found ? api::object(borrowed(found)) : api::object();
    int unnamed = PyObject_RichCompareBool(entry.ptr(), Py_None, Py_EQ);
    if (unnamed < 0)
        throw_error_already_set();
    if (unnamed)
        entry = api::object(borrowed(cls))(number);
    return Py_NewRef(entry.ptr());
}

} // namespace quorl::python::objects
