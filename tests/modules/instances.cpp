// Test module for wrapped instances: the three type objects, holders installed through the header
// layer, the instance search, and a counted C++ type that logs its destruction.
#include <quorl/python.hpp>
#include <quorl/python/object/class_types.hpp>
#include <quorl/python/object/find_instance.hpp>
#include <quorl/python/object/inheritance.hpp>
#include <quorl/python/object/instance.hpp>
#include <quorl/python/object/make_instance.hpp>
#include <quorl/python/object/pointer_holder.hpp>
#include <quorl/python/object/value_holder.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = quorl::python;
namespace objects = quorl::python::objects;

namespace {

// The log shared by tracked's destructor, log_event() and take_events(). It is declared before
// static_target on purpose: objects in one file are destroyed in reverse order, so the vector
// still exists when static_target's destructor appends to it at exit.
std::vector<std::string> events;
// Every tracked constructor and destructor counts here, so constructed - destroyed is the number
// alive. static_target is one of them, which makes the pair (1, 0) before any test runs.
long constructed = 0, destroyed = 0;

// The user-declared copy constructor and destructor suppress the implicit move, so moving a
// tracked really copies it and is counted as another construction. The virtual destructor lets a
// unique_ptr<tracked> delete a derived.
struct tracked {
    explicit tracked(long t) : tag(t) { ++constructed; }
    tracked(tracked const &other) : tag(other.tag) { ++constructed; }
    virtual ~tracked() {
        ++destroyed;
        events.push_back("destroy " + std::to_string(tag));
    }
    long tag;
};

// A second base, so that the tracked part of `derived` does not start where `derived` does.
struct other_base {
    virtual ~other_base() = default;
    double padding[3] = {1, 2, 3};
};
// The order of the bases matters. With 8-byte pointers, other_base usually takes 8 + 3 * 8 = 32
// bytes, so the tracked part starts at offset 32 and a derived address cannot be reused as a
// tracked address.
struct derived : other_base, tracked {
    explicit derived(long t) : tracked(t) {}
};

// Makes the holder's construction fail inside install_holder(), after the arguments have been
// accepted.
struct throws_on_construction {
    explicit throws_on_construction(long) { throw std::runtime_error("construction refused"); }
};

// A holder of exactly `Size` bytes (beyond instance_holder), to probe the placement rule.
template <std::size_t Size> struct sized {
    explicit sized(long) {}
    unsigned char bytes[Size] = {};
};

tracked static_target(7); // what raw-pointer holders point to: outlives every instance

// Constructs a Holder for the instance and returns True if it was placed inside the instance's own
// memory, False if it lies elsewhere.
template <class Holder, class... Args> PyObject *install(PyObject *self, Args &&...args) {
    // Read before the installation, so that the bound below uses the size field as it stood before
    // the holder was added.
    Py_ssize_t const before = Py_SIZE(self);
    Holder *h = objects::install_holder<Holder>(self, std::forward<Args>(args)...);
    // The size field counts as room only when negative: -96 gives the range from self up to self +
    // 96. Zero or a positive value leaves the range empty, so the answer is False.
    bool const inside = reinterpret_cast<char *>(h) >= reinterpret_cast<char *>(self) &&
                        reinterpret_cast<char *>(h) < reinterpret_cast<char *>(self) - before;
    return PyBool_FromLong(inside);
}

// Python's install(instance, kind, tag=0). It picks the Holder type from the kind string and
// returns the bool made by install().
PyObject *install_holder(PyObject *, PyObject *args) {
    PyObject *self;
    char const *kind;
    long tag = 0;
    if (!PyArg_ParseTuple(args, "Os|l", &self, &kind, &tag))
        return nullptr;
    PyObject *result = nullptr;
    // These functions are entered straight from the interpreter, which C++ exceptions must not
    // reach. Whatever the body throws ends here, and a true result means that it failed.
    bool failed = py::handle_exception([&] {
        PyObject *meta = reinterpret_cast<PyObject *>(Py_TYPE(Py_TYPE(self)));
        // Checked before any holder is built, because install() works on the memory of self and
        // relies on the layout of a wrapped instance.
        if (!PyObject_TypeCheck(self, py::objects::class_type().get()) || !meta) {
            PyErr_SetString(PyExc_TypeError, "not a wrapped instance");
            py::throw_error_already_set();
        }
        std::string const k = kind;
        // The kinds differ in who owns the object: the value kinds embed it, the unique and shared
        // kinds own a heap object, and "raw" only points to static_target. "raw" therefore ignores
        // the tag, and a later search reads 7. "null_shared" installs a holder whose pointer is
        // empty.
        if (k == "value")
            result = install<objects::value_holder<tracked>>(self, tag);
        else if (k == "derived")
            result = install<objects::value_holder<derived>>(self, tag);
        else if (k == "unique")
            result = install<objects::pointer_holder<std::unique_ptr<tracked>>>(
                self, std::make_unique<tracked>(tag));
        else if (k == "shared")
            result = install<objects::pointer_holder<std::shared_ptr<tracked>>>(
                self, std::make_shared<tracked>(tag));
        else if (k == "null_shared")
            result = install<objects::pointer_holder<std::shared_ptr<tracked>>>(
                self, std::shared_ptr<tracked>());
        else if (k == "raw")
            result = install<objects::pointer_holder<tracked *>>(self, &static_target);
        else if (k == "throwing")
            result = install<objects::value_holder<throws_on_construction>>(self, tag);
        else if (k == "sized16")
            result = install<objects::value_holder<sized<16>>>(self, tag);
        else {
            PyErr_SetString(PyExc_ValueError, "unknown holder kind");
            py::throw_error_already_set();
        }
    });
    return failed ? nullptr : result;
}

// Gives the sizes that tests need to work out whether a holder fits in an instance, for three of
// the kinds that install() accepts.
PyObject *holder_size(PyObject *, PyObject *arg) {
    char const *kind = quorl::python::compat::text_as_utf8(arg, nullptr);
    if (!kind)
        return nullptr;
    std::string const k = kind;
    if (k == "value")
        return PyLong_FromSize_t(sizeof(objects::value_holder<tracked>));
    if (k == "sized16")
        return PyLong_FromSize_t(sizeof(objects::value_holder<sized<16>>));
    if (k == "unique")
        return PyLong_FromSize_t(sizeof(objects::pointer_holder<std::unique_ptr<tracked>>));
    PyErr_SetString(PyExc_ValueError, "unknown holder kind");
    return nullptr;
}

// The tag of the C++ object of the named type that the instance holds, or None.
PyObject *find(PyObject *, PyObject *args) {
    PyObject *self;
    char const *type;
    int null_shared_ptr_only = 0;
    if (!PyArg_ParseTuple(args, "Os|p", &self, &type, &null_shared_ptr_only))
        return nullptr;
    std::string const t = type;
    // Each branch below must cast the result to exactly the type it searched for, since a cast
    // from void * adjusts no address.
    auto found = [&](py::type_info id) {
        return objects::find_instance_impl(self, id, null_shared_ptr_only != 0);
    };
    if (t == "tracked") {
        if (void *p = found(py::type_id<tracked>()))
            return PyLong_FromLong(static_cast<tracked *>(p)->tag);
    } else if (t == "derived") {
        if (void *p = found(py::type_id<derived>()))
            return PyLong_FromLong(static_cast<derived *>(p)->tag);
    } else if (t == "unique_ptr") {
        if (void *p = found(py::type_id<std::unique_ptr<tracked>>()))
            return PyLong_FromLong((*static_cast<std::unique_ptr<tracked> *>(p))->tag);
    } else if (t == "shared_ptr") {
        if (void *p = found(py::type_id<std::shared_ptr<tracked>>())) {
            auto &sp = *static_cast<std::shared_ptr<tracked> *>(p);
            // An empty shared_ptr that was found yields "null", which keeps it apart from None,
            // the answer when no shared_ptr was found.
            return sp ? PyLong_FromLong(sp->tag) : PyUnicode_FromString("null");
        }
    } else if (t == "int") {
        // There is no tag to read from an int, so -1 only signals that the search found something.
        if (found(py::type_id<int>()))
            return PyLong_FromLong(-1);
    } else {
        PyErr_SetString(PyExc_ValueError, "unknown type");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Where the tracked object found in the instance lies, as an offset from the object's start.
PyObject *found_offset(PyObject *, PyObject *self) {
    void *p = objects::find_instance_impl(self, py::type_id<tracked>());
    if (!p)
        Py_RETURN_NONE;
    // An object embedded in the instance gives a small positive offset, such as 48 for one
    // starting 48 bytes in. One owned through a pointer lives elsewhere, so its offset can be any
    // value, even negative.
    return PyLong_FromSsize_t(static_cast<char *>(p) - reinterpret_cast<char *>(self));
}

// Returns the logged events in order and empties the log, so each successful call reports only
// what happened since the previous one.
PyObject *take_events(PyObject *, PyObject *) {
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    for (auto const &e : events) {
        PyObject *s = PyUnicode_FromString(e.c_str());
        // PyList_Append takes its own reference, so s is released on both paths. It may be null
        // here, hence Py_XDECREF.
        if (!s || PyList_Append(list, s) < 0) {
            Py_XDECREF(s);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(s);
    }
    // Cleared only once the list is complete: a failure above leaves the log intact for another
    // call.
    events.clear();
    return list;
}

PyObject *log_event(PyObject *, PyObject *arg) {
    char const *text = quorl::python::compat::text_as_utf8(arg, nullptr);
    if (!text)
        return nullptr;
    // Markers from Python share the vector with the destructor's entries, so a test can check what
    // happened before and after a destruction.
    events.push_back(text);
    Py_RETURN_NONE;
}

PyObject *counts(PyObject *, PyObject *) {
    return Py_BuildValue("(ll)", constructed, destroyed);
}

PyObject *storage_offset(PyObject *, PyObject *) {
    return PyLong_FromSize_t(objects::storage_offset);
}

// Returns the size field raw, sign included; it is the same field that install() reads for its
// bound.
PyObject *storage_record(PyObject *, PyObject *self) {
    return PyLong_FromSsize_t(Py_SIZE(self));
}

// New Python objects of the class registered for tracked: a copy, or a pointer.
PyObject *make(PyObject *, PyObject *args) {
    char const *kind;
    long tag;
    if (!PyArg_ParseTuple(args, "sl", &kind, &tag))
        return nullptr;
    std::string const k = kind;
    PyObject *result = nullptr;
    bool failed = py::handle_exception([&] {
        // The temporary in the "copy" case dies within its statement, so one "destroy" event with
        // this tag appears even while the new instance lives. "derived_as_base" passes a derived
        // behind a tracked pointer, "null" an empty pointer, and "unregistered" a type that
        // register_class() cannot register.
        if (k == "copy")
            result = objects::make_value_instance(tracked(tag));
        else if (k == "unique")
            result = objects::make_pointer_instance(std::make_unique<tracked>(tag));
        else if (k == "shared")
            result = objects::make_pointer_instance(std::make_shared<tracked>(tag));
        else if (k == "derived_as_base")
            result = objects::make_pointer_instance(std::unique_ptr<tracked>(new derived(tag)));
        else if (k == "raw")
            result = objects::make_pointer_instance(&static_target);
        else if (k == "null")
            result = objects::make_pointer_instance(std::unique_ptr<tracked>());
        else if (k == "unregistered")
            result = objects::make_value_instance(sized<4>(tag));
        else {
            PyErr_SetString(PyExc_ValueError, "unknown kind");
            py::throw_error_already_set();
        }
    });
    return failed ? nullptr : result;
}

// Registers `cls` as the class of a C++ type ("tracked" or "derived") for make().
PyObject *register_class(PyObject *, PyObject *args) {
    PyObject *cls;
    char const *type;
    if (!PyArg_ParseTuple(args, "O!s", &PyType_Type, &cls, &type))
        return nullptr;
    std::string const t = type;
    // The entry is reached through a const reference, so the cast is needed to write to it. It is
    // shared state: the class set here stays in force for later make() calls until another one
    // replaces it.
    auto &r = const_cast<py::converter::registration &>(
        t == "tracked" ? py::converter::registered<tracked>::converters
                       : py::converter::registered<derived>::converters);
    Py_INCREF(cls); // the registry keeps its class for good
    r.m_python_class = reinterpret_cast<PyTypeObject *>(cls);
    Py_RETURN_NONE;
}

PyObject *metatype(PyObject *, PyObject *) {
    return reinterpret_cast<PyObject *>(py::objects::class_metatype().release());
}
PyObject *instance_type(PyObject *, PyObject *) {
    return reinterpret_cast<PyObject *>(py::objects::class_type().release());
}
PyObject *static_property_type(PyObject *, PyObject *) {
    return quorl::python::compat::xnew_ref(py::objects::static_data());
}

// The table needs static storage, because the function objects made from it keep pointing to its
// entries. The null entry marks its end.
PyMethodDef methods[] = {{"metatype", metatype, METH_NOARGS, nullptr},
                         {"instance_type", instance_type, METH_NOARGS, nullptr},
                         {"static_property_type", static_property_type, METH_NOARGS, nullptr},
                         {"install", install_holder, METH_VARARGS, nullptr},
                         {"holder_size", holder_size, METH_O, nullptr},
                         {"find", find, METH_VARARGS, nullptr},
                         {"found_offset", found_offset, METH_O, nullptr},
                         {"events", take_events, METH_NOARGS, nullptr},
                         {"log_event", log_event, METH_O, nullptr},
                         {"counts", counts, METH_NOARGS, nullptr},
                         {"storage_offset", storage_offset, METH_NOARGS, nullptr},
                         {"storage_record", storage_record, METH_O, nullptr},
                         {"make", make, METH_VARARGS, nullptr},
                         {"register_class", register_class, METH_VARARGS, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

} // namespace

QUORL_PYTHON_MODULE(instances) {
    py::scope here;
    for (PyMethodDef *m = methods; m->ml_name; ++m) // the C API's own functions, as in any module
        here.attr(m->ml_name) = py::object(py::handle<>(PyCFunction_NewEx(m, nullptr, nullptr)));
    objects::register_base_casts<derived, tracked>();
}
