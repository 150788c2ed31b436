// Test module for the boundaries where Python calls into the library: every slot and callback is
// given a C++ body that throws or a Python callback that raises. Each must surface as a Python
// exception (or, where Python has no caller to tell, reach sys.unraisablehook).
#include <quorl/python.hpp>
#include <quorl/python/iterator.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/stl_iterator.hpp>
#include <quorl/python/wrapper.hpp>

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

long live_watchers = 0;

// ---- C++ exceptions of every kind, thrown from a bound function ----

struct custom_error {
    int code;
};
struct translated_error {};
struct silent_error {};        // its translator sets no Python exception
struct throwing_translator {}; // its translator throws

void throw_kind(std::string const &kind) {
    if (kind == "runtime")
        throw std::runtime_error("runtime failure");
    if (kind == "range")
        throw std::out_of_range("index out of range");
    if (kind == "invalid")
        throw std::invalid_argument("invalid value");
    if (kind == "alloc")
        throw std::bad_alloc();
    if (kind == "int")
        throw 7;
    if (kind == "custom")
        throw custom_error{3};
    if (kind == "translated")
        throw translated_error{};
    if (kind == "silent")
        throw silent_error{};
    if (kind == "throwing_translator")
        throw throwing_translator{};
    if (kind == "bare_error_already_set")
        throw py::error_already_set(); // nothing pending
    throw std::logic_error("unknown kind " + kind);
}

// ---- a held object whose destructor calls back into Python ----

// Calls `callback` when destroyed. A destructor cannot throw, so an error the callback raises
// is left pending, as careless C++ code leaves it; the runtime must not lose or leak it.
struct watcher {
    explicit watcher(py::object cb) : callback(std::move(cb)) { ++live_watchers; }
    watcher(watcher const &other) : callback(other.callback) { ++live_watchers; }
    ~watcher() {
        --live_watchers;
        PyObject *result = PyObject_CallObject(callback.ptr(), nullptr);
        Py_XDECREF(result); // an error stays pending
    }
    py::object callback;
};

// ---- constructors ----

struct fragile {
    explicit fragile(int v) : guard(py::object()) {
        if (v < 0)
            throw std::invalid_argument("negative fragile");
    }
    fragile(py::object factory, int) : guard(factory()) {} // the factory may raise
    watcher guard;
};

// ---- descriptors ----

struct celsius {
    double degrees = 0;
};
// A converter whose conversion (stage 2) raises a Python error or throws a C++ exception.
struct celsius_from_python {
    static bool convertible(PyObject *source) {
        return PyFloat_Check(source) || PyUnicode_Check(source);
    }
    static celsius convert(PyObject *source) {
        if (PyUnicode_Check(source)) {
            PyErr_SetString(PyExc_ValueError, "celsius from text is refused");
            py::throw_error_already_set();
        }
        double d = PyFloat_AsDouble(source);
        if (d < -273.15)
            throw std::out_of_range("below absolute zero");
        return celsius{d};
    }
};
// A to-Python converter that fails for a marked value.
struct celsius_to_python {
    static PyObject *convert(celsius const &c) {
        if (c.degrees == 1000) {
            PyErr_SetString(PyExc_OverflowError, "too hot to show");
            return nullptr;
        }
        return PyFloat_FromDouble(c.degrees);
    }
};

struct thermometer {
    celsius reading;
    int guarded = 0;
};
int checked_get(thermometer const &t) {
    if (t.guarded < 0)
        throw std::runtime_error("getter refuses a negative value");
    return t.guarded;
}
void checked_set(thermometer &t, int v) {
    if (v < 0)
        throw std::invalid_argument("setter refuses a negative value");
    t.guarded = v;
}
int static_value = 0;

// ---- pickling ----

struct parcel {
    int weight = 1;
};
struct parcel_pickle : py::pickle_support {
    static py::tuple getinitargs(parcel const &p) {
        if (p.weight < 0)
            throw std::runtime_error("getinitargs refuses");
        return py::make_tuple();
    }
    static py::tuple getstate(parcel const &p) {
        if (p.weight == 0)
            throw std::runtime_error("getstate refuses");
        return py::make_tuple(p.weight);
    }
    static void setstate(parcel &p, py::object state) {
        int w = py::extract<int>(state[0]);
        if (w > 100)
            throw std::invalid_argument("setstate refuses");
        p.weight = w;
    }
};

// ---- iterators ----

// Counts up to `end`, throwing when it reaches `fail` (dereference or increment, as chosen).
struct faulty_iterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = int const *;
    using reference = int;
    int at, fail;
    bool on_increment;
    int operator*() const {
        if (!on_increment && at == fail)
            throw std::runtime_error("dereference failed");
        return at;
    }
    faulty_iterator &operator++() {
        if (on_increment && at + 1 == fail)
            throw std::out_of_range("increment failed");
        ++at;
        return *this;
    }
    faulty_iterator operator++(int) {
        faulty_iterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(faulty_iterator const &o) const { return at == o.at; }
    bool operator!=(faulty_iterator const &o) const { return at != o.at; }
};
struct faulty_sequence {
    faulty_sequence(int n, int f, bool inc) : size(n), fail(f), on_increment(inc) {}
    int size, fail;
    bool on_increment;
    faulty_iterator begin() const { return {0, fail, on_increment}; }
    faulty_iterator end() const { return {size, fail, on_increment}; }
};

// ---- overrides ----

struct task {
    virtual ~task() = default;
    virtual int run(int x) const { return x; }
    virtual std::string label() const = 0;
};
struct task_wrap : task, py::wrapper<task> {
    int run(int x) const override {
        if (py::override o = get_override("run"))
            return o(x);
        return task::run(x);
    }
    std::string label() const override { return get_override("label")(); }
    int default_run(int x) const { return task::run(x); }
};

enum class colour { red = 1, green = 2 };
struct holder_box {};

} // namespace

QUORL_PYTHON_MODULE(boundary_errors) {
    using namespace py;

    register_exception_translator<custom_error>(
        [](custom_error const &e) { PyErr_Format(PyExc_KeyError, "custom error %d", e.code); });
    register_exception_translator<translated_error>(
        [](translated_error const &) { PyErr_SetString(PyExc_LookupError, "translated"); });
    register_exception_translator<silent_error>([](silent_error const &) {});
    register_exception_translator<throwing_translator>([](throwing_translator const &) {
        throw std::runtime_error("the translator itself failed");
    });

    def("throw_kind", &throw_kind);
    def("call", [](object f) { return f(); });
    def("call_and_swallow", [](object f) {
        try {
            f();
        } catch (error_already_set const &) {
            PyErr_Clear();
            return false;
        }
        return true;
    });
    def("live_watchers", [] { return live_watchers; });

    class_<watcher>("Watcher", init<object>());
    def("make_watcher", [](object cb) { return watcher(cb); });

    class_<fragile>("Fragile", init<int>()).def(init<object, int>());

    from_python_converter<celsius, celsius_from_python>();
    to_python_converter<celsius, celsius_to_python>();
    class_<thermometer>("Thermometer")
        .def_readwrite("reading", &thermometer::reading)
        .add_property("guarded", &checked_get, &checked_set)
        .add_static_property(
            "level",
            [] {
                if (static_value < 0)
                    throw std::runtime_error("static getter refuses");
                return static_value;
            },
            [](int v) {
                if (v > 100)
                    throw std::out_of_range("static setter refuses");
                static_value = v;
            });

    class_<parcel>("Parcel").def_readwrite("weight", &parcel::weight).def_pickle(parcel_pickle());

    class_<faulty_sequence>("FaultySequence", init<int, int, bool>())
        .def("__iter__", iterator<faulty_sequence>());

    // C++ walking a Python iterable: the sum of its items.
    def("sum_items", [](object iterable) {
        long total = 0;
        for (int x : stl_input_iterator<int>(iterable))
            total += x;
        return total;
    });

    class_<task, task_wrap, noncopyable>("Task", init<>())
        .def("run", &task::run)
        .def("run", &task_wrap::default_run)
        .def("label", &task::label);
    def("run_task", [](task const &t, int x) { return t.run(x); });
    def("label_of", [](task const &t) { return t.label(); });

    // Life support: the custodian keeps the ward for as long as it lives.
    def(
        "hold", [](object, object) {}, with_custodian_and_ward<1, 2>());

    enum_<colour>("Colour").value("red", colour::red).value("green", colour::green);
    class_<holder_box>("Box");
}
