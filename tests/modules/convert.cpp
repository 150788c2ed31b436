// Test module for the conversion subsystem: every built-in target, extract<T>, user converters,
// shared_ptr from Python, and results of Python calls. Functions are plain METH_O/METH_VARARGS
// entry points so that the conversions are exercised exactly as callers use them.
#include <quorl/python.hpp>
#include <quorl/python/object/class_types.hpp>
#include <quorl/python/object/make_instance.hpp>

#include <complex>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace py = quorl::python;
namespace cv = quorl::python::converter;

namespace {

// Runs body under exception translation; a null result means an error is pending.
template <class F> PyObject *guarded(F &&body) {
    PyObject *result = nullptr;
    if (py::handle_exception([&] { result = body(); }))
        return nullptr;
    return result;
}

// Converts the argument to T the way a wrapped function's caller does and converts it back.
template <class T> PyObject *roundtrip(PyObject *, PyObject *arg) {
    return guarded([&] {
        cv::arg_from_python<T> c(arg);
        if (!c.convertible()) {
            // What a caller reports: the lvalue TypeError for pointers, the rvalue one otherwise.
            if constexpr (std::is_pointer_v<T>)
                cv::throw_no_pointer_from_python(arg, cv::registered_pointee<T>::converters);
            cv::rvalue_from_python_stage1_data none{nullptr, nullptr};
            cv::rvalue_from_python_stage2(arg, none, cv::registered<T>::converters);
        }
        return cv::to_python_value<T>()(c());
    });
}

// Stage 1 only: whether T converts, with no other effect.
template <class T> PyObject *convertible(PyObject *, PyObject *arg) {
    return guarded([&] { return PyBool_FromLong(py::extract<T>(arg).check()); });
}

// ---- user types -------------------------------------------------------------------------------

// A length in metres. From Python: a ("m", float) tuple through a user converter, or anything that
// converts to double through implicitly_convertible. To Python: the same tuple form.
struct metres {
    double value;
    metres(double v) : value(v) {} // NOLINT: implicit on purpose
};

struct metres_from_tuple {
    static bool convertible(PyObject *o) {
        return PyTuple_Check(o) && PyTuple_GET_SIZE(o) == 2 &&
               quorl::python::compat::text_equals(PyTuple_GET_ITEM(o, 0), "m");
    }
    static metres convert(PyObject *o) {
        return metres(py::extract<double>(PyTuple_GET_ITEM(o, 1))());
    }
    static PyTypeObject const *get_pytype() { return &PyTuple_Type; }
};

struct metres_to_tuple {
    static PyObject *convert(metres const &m) { return Py_BuildValue("(sd)", "m", m.value); }
    static PyTypeObject const *get_pytype() { return &PyTuple_Type; }
};
struct metres_to_none {
    static PyObject *convert(metres const &) { return quorl::python::compat::new_ref(Py_None); }
};

// Converter order: `first` (front) and `second` (back) both accept any tuple, `late` (back) any
// object at all; a tuple therefore gets "first", anything else "late".
struct label {
    std::string text;
};
template <char const *Text, bool Tuples> struct label_from {
    static bool convertible(PyObject *o) { return !Tuples || PyTuple_Check(o); }
    static label convert(PyObject *) { return label{Text}; }
};
constexpr char first_text[] = "first", second_text[] = "second", late_text[] = "late";
struct label_to_str {
    static PyObject *convert(label const &l) { return PyUnicode_FromString(l.text.c_str()); }
};

// Two types that convert into each other: the implicit-conversion guard must stop the cycle.
struct ping {
    ping() = default;
    ping(struct pong const &) {}
};
struct pong {
    pong() = default;
    pong(ping const &) {}
};

// A C++ object held by a capsule, located by a registered lvalue converter; counts live objects.
struct widget {
    static inline int alive = 0;
    int id;
    explicit widget(int i) : id(i) { ++alive; }
    widget(widget const &w) : id(w.id) { ++alive; }
    ~widget() { --alive; }
};

void *locate_widget(PyObject *o) {
    return PyCapsule_CheckExact(o) && PyCapsule_IsValid(o, "widget")
               ? PyCapsule_GetPointer(o, "widget")
               : nullptr;
}

PyObject *make_widget(PyObject *, PyObject *arg) {
    return guarded([&] {
        auto *w = new widget(py::extract<int>(arg)());
        return PyCapsule_New(w, "widget", [](PyObject *c) {
            delete static_cast<widget *>(PyCapsule_GetPointer(c, "widget"));
        });
    });
}

std::shared_ptr<widget> kept;

PyObject *keep_shared(PyObject *, PyObject *arg) {
    return guarded([&] {
        cv::arg_from_python<std::shared_ptr<widget> const &> c(arg);
        if (!c.convertible()) {
            cv::rvalue_from_python_stage1_data none{nullptr, nullptr};
            cv::rvalue_from_python_stage2(arg, none,
                                          cv::registered<std::shared_ptr<widget>>::converters);
        }
        kept = c();
        return PyLong_FromLong(kept ? kept->id : -1);
    });
}

PyObject *kept_object(PyObject *, PyObject *) {
    return guarded([] { return cv::to_python_value<std::shared_ptr<widget>>()(kept); });
}

PyObject *drop_shared(PyObject *, PyObject *) {
    kept.reset();
    Py_RETURN_NONE;
}

PyObject *widget_alive(PyObject *, PyObject *) {
    return PyLong_FromLong(widget::alive);
}

// widget& / widget* arguments: the id of the located object, None for a null pointer.
PyObject *widget_ref_id(PyObject *, PyObject *arg) {
    return guarded([&] {
        py::extract<widget &> w(arg);
        return PyLong_FromLong(w().id);
    });
}
PyObject *widget_ptr_id(PyObject *, PyObject *arg) {
    return guarded([&]() -> PyObject * {
        py::extract<widget const *> w(arg);
        widget const *p = w();
        return p ? PyLong_FromLong(p->id) : quorl::python::compat::new_ref(Py_None);
    });
}

// Calls f() and converts its result as a C++ reference / pointer result of a Python call.
PyObject *call_for_reference(PyObject *, PyObject *f) {
    return guarded([&] {
        void *p = cv::reference_result_from_python(PyObject_CallObject(f, nullptr),
                                                   cv::registered<widget>::converters);
        return PyLong_FromLong(static_cast<widget *>(p)->id);
    });
}
PyObject *call_for_pointer(PyObject *, PyObject *f) {
    return guarded([&]() -> PyObject * {
        void *p = cv::pointer_result_from_python(PyObject_CallObject(f, nullptr),
                                                 cv::registered<widget>::converters);
        return p ? PyLong_FromLong(static_cast<widget *>(p)->id)
                 : quorl::python::compat::new_ref(Py_None);
    });
}
// Calls f() and converts its result by value: rvalue_result_from_python.
PyObject *call_for_int(PyObject *, PyObject *f) {
    return guarded([&] {
        py::object result(py::handle<>(PyObject_CallObject(f, nullptr)));
        cv::rvalue_from_python_data<int> data(cv::rvalue_from_python_stage1_data{
            const_cast<cv::registration *>(&cv::registered<int>::converters), nullptr});
        int value = *static_cast<int *>(cv::rvalue_result_from_python(result.ptr(), data.stage1));
        return PyLong_FromLong(value);
    });
}

// Calls f(*args) from C++: the arguments convert through the to-Python table.
PyObject *call_with_values(PyObject *, PyObject *f) {
    return guarded([&] {
        py::object callable(py::borrowed(f));
        py::object r =
            callable(7, 2.5, std::string("t\0x", 3), true, 'c', std::complex<double>(1, -1),
                     std::wstring(L"w\u00e9"), static_cast<unsigned long long>(-1), metres(3),
                     static_cast<char const *>(nullptr));
        return py::handle<>(py::borrowed(r.ptr())).release();
    });
}

// The value constructor of object for a type without to-Python conversion raises TypeError.
struct unconvertible {};
PyObject *object_of_unconvertible(PyObject *, PyObject *) {
    return guarded([] { return py::object(unconvertible{}).ptr(); });
}

// extract<T const&> keeps the value it built until it goes away; extract<T>() may be called twice.
PyObject *extract_twice(PyObject *, PyObject *arg) {
    return guarded([&] {
        py::extract<std::string const &> x(arg);
        std::string const &a = x();
        std::string const &b = x();
        return PyBool_FromLong(&a == &b && a == b);
    });
}

// Registers a second to-Python converter for metres: a warning, and the first one stays.
PyObject *register_metres_again(PyObject *, PyObject *) {
    return guarded([] {
        py::to_python_converter<metres, metres_to_none>();
        Py_RETURN_NONE;
    });
}

PyObject *expected_pytype(PyObject *, PyObject *name) {
    return guarded([&]() -> PyObject * {
        std::string n = py::extract<std::string>(name)();
        PyTypeObject const *t = nullptr;
        if (n == "metres")
            t = cv::expected_pytype_for_arg<metres const &>::get_pytype();
        else if (n == "unsigned long")
            t = cv::expected_pytype_for_arg<unsigned long>::get_pytype();
        else if (n == "long long")
            t = cv::expected_pytype_for_arg<long long>::get_pytype();
        else if (n == "unsigned long long")
            t = cv::expected_pytype_for_arg<unsigned long long>::get_pytype();
        else if (n == "char const*")
            t = cv::expected_pytype_for_arg<char const *>::get_pytype();
        else if (n == "complex")
            t = cv::expected_pytype_for_arg<std::complex<double>>::get_pytype();
        else if (n == "int result")
            t = cv::to_python_value<int const &>::get_pytype();
        else if (n == "metres result")
            t = cv::to_python_value<metres>::get_pytype();
        return t ? quorl::python::compat::new_ref(
                       reinterpret_cast<PyObject *>(const_cast<PyTypeObject *>(t)))
                 : quorl::python::compat::new_ref(Py_None);
    });
}

// ---- wrapped instances: held C++ objects found by the instance search
// ----------------------------

struct gadget {
    int id;
};

PyObject *wrapped_base(PyObject *, PyObject *) {
    return reinterpret_cast<PyObject *>(py::objects::class_type().release());
}

// hold(instance, kind, id): installs a holder of a gadget; kind "value" or "shared".
PyObject *hold(PyObject *, PyObject *args) {
    PyObject *self;
    char const *kind;
    int id;
    if (!PyArg_ParseTuple(args, "Osi", &self, &kind, &id))
        return nullptr;
    return guarded([&] {
        if (std::string(kind) == "value")
            py::objects::install_holder<py::objects::value_holder<gadget>>(self, gadget{id});
        else
            py::objects::install_holder<py::objects::pointer_holder<std::shared_ptr<gadget>>>(
                self, std::make_shared<gadget>(gadget{id}));
        Py_RETURN_NONE;
    });
}

// (id by value, id by reference, id through shared_ptr, shared_ptr's use count or -1 if it is the
// deleter-based kind made from the Python object)
PyObject *gadget_views(PyObject *, PyObject *o) {
    return guarded([&] {
        cv::arg_from_python<gadget> by_value(o);
        cv::arg_from_python<gadget &> by_ref(o);
        cv::arg_from_python<std::shared_ptr<gadget>> shared(o);
        if (!by_value.convertible() || !by_ref.convertible() || !shared.convertible())
            Py_RETURN_NONE;
        std::shared_ptr<gadget> const &p = shared();
        bool from_python = std::get_deleter<cv::shared_ptr_deleter>(p) != nullptr;
        return Py_BuildValue("(iiil)", by_value().id, by_ref().id, p->id,
                             from_python ? -1L : static_cast<long>(p.use_count()));
    });
}

std::shared_ptr<gadget> kept_gadget;
PyObject *keep_gadget(PyObject *, PyObject *o) {
    return guarded([&] {
        kept_gadget = py::extract<std::shared_ptr<gadget>>(o)();
        Py_RETURN_NONE;
    });
}
PyObject *kept_gadget_object(PyObject *, PyObject *) {
    return guarded([] {
        PyObject *r = cv::to_python_value<std::shared_ptr<gadget>>()(kept_gadget);
        kept_gadget.reset();
        return r;
    });
}

#define QUORL_TEST_TYPE(name, type)                                                               \
    {"to_" name, &roundtrip<type>, METH_O, nullptr},                                              \
        {"can_" name, &convertible<type>, METH_O, nullptr},

PyMethodDef methods[] = {
    QUORL_TEST_TYPE("bool", bool) QUORL_TEST_TYPE("signed_char", signed char) QUORL_TEST_TYPE(
        "unsigned_char", unsigned char) QUORL_TEST_TYPE("short", short)
        QUORL_TEST_TYPE("unsigned_short", unsigned short) QUORL_TEST_TYPE(
            "int", int) QUORL_TEST_TYPE("unsigned_int", unsigned int) QUORL_TEST_TYPE("long", long)
            QUORL_TEST_TYPE("unsigned_long", unsigned long) QUORL_TEST_TYPE("long_long", long long)
                QUORL_TEST_TYPE("unsigned_long_long", unsigned long long) QUORL_TEST_TYPE("float",
                                                                                          float)
                    QUORL_TEST_TYPE("double", double) QUORL_TEST_TYPE("long_double", long double)
                        QUORL_TEST_TYPE("complex_float", std::complex<float>)
                            QUORL_TEST_TYPE("complex_double", std::complex<double>)
                                QUORL_TEST_TYPE("complex_long_double", std::complex<long double>)
                                    QUORL_TEST_TYPE("char", char) QUORL_TEST_TYPE("char_ptr",
                                                                                  char const *)
                                        QUORL_TEST_TYPE("wstring", std::wstring)
                                            QUORL_TEST_TYPE("string", std::string)
                                                QUORL_TEST_TYPE("string_cref", std::string const &)
                                                    QUORL_TEST_TYPE("metres", metres)
                                                        QUORL_TEST_TYPE("ping", ping)
                                                            QUORL_TEST_TYPE("label", label)
                                                                QUORL_TEST_TYPE("wchar", wchar_t){
                                                                    "wrapped_base", &wrapped_base,
                                                                    METH_NOARGS, nullptr},
    {"hold", &hold, METH_VARARGS, nullptr},
    {"gadget_views", &gadget_views, METH_O, nullptr},
    {"keep_gadget", &keep_gadget, METH_O, nullptr},
    {"kept_gadget_object", &kept_gadget_object, METH_NOARGS, nullptr},
    {"make_widget", &make_widget, METH_O, nullptr},
    {"keep_shared", &keep_shared, METH_O, nullptr},
    {"kept_object", &kept_object, METH_NOARGS, nullptr},
    {"drop_shared", &drop_shared, METH_NOARGS, nullptr},
    {"widget_alive", &widget_alive, METH_NOARGS, nullptr},
    {"widget_ref_id", &widget_ref_id, METH_O, nullptr},
    {"widget_ptr_id", &widget_ptr_id, METH_O, nullptr},
    {"call_for_reference", &call_for_reference, METH_O, nullptr},
    {"call_for_pointer", &call_for_pointer, METH_O, nullptr},
    {"call_for_int", &call_for_int, METH_O, nullptr},
    {"call_with_values", &call_with_values, METH_O, nullptr},
    {"object_of_unconvertible", &object_of_unconvertible, METH_NOARGS, nullptr},
    {"extract_twice", &extract_twice, METH_O, nullptr},
    {"register_metres_again", &register_metres_again, METH_NOARGS, nullptr},
    {"expected_pytype", &expected_pytype, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr}};

#undef QUORL_TEST_TYPE

} // namespace

QUORL_PYTHON_MODULE(convert) {
    py::from_python_converter<metres, metres_from_tuple>();
    py::implicitly_convertible<double, metres>();
    py::to_python_converter<metres, metres_to_tuple>();
    py::from_python_converter<label, label_from<second_text, true>>();
    py::from_python_converter<label, label_from<late_text, false>>();
    py::from_python_converter<label, label_from<first_text, true>>(py::converter_order::front);
    py::to_python_converter<label, label_to_str>();
    py::implicitly_convertible<ping, pong>();
    py::implicitly_convertible<pong, ping>();
    cv::registry::insert(&locate_widget, py::type_id<widget>());
    py::scope here;
    for (PyMethodDef *m = methods; m->ml_name; ++m) // the C API's own functions, as in any module
        here.attr(m->ml_name) = py::object(py::handle<>(PyCFunction_NewEx(m, nullptr, nullptr)));
}
