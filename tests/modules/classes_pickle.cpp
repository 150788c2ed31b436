// Test module for pickling: constructor arguments, state, instance dictionaries, refusals.
#include <quorl/python.hpp>

#include <string>

namespace py = quorl::python;

namespace {

// Reads item i of a state tuple as an int; clear exceptions for anything else.
long state_int(py::object const &state, Py_ssize_t i) {
    // The size and item macros below do no type check of their own, so a state that is not a tuple
    // has to be turned away first.
    if (!PyTuple_Check(state.ptr())) {
        PyErr_Format(PyExc_TypeError, "state must be a tuple, not %s",
                     Py_TYPE(state.ptr())->tp_name);
        py::throw_error_already_set();
    }
    // For i = 0 an empty tuple gives 0 <= 0 and raises ValueError; a one-item tuple passes.
    if (PyTuple_GET_SIZE(state.ptr()) <= i) {
        PyErr_SetString(PyExc_ValueError, "state tuple too short");
        py::throw_error_already_set();
    }
    long v = PyLong_AsLong(PyTuple_GET_ITEM(state.ptr(), i));
    // -1 is both a valid number and the error result of PyLong_AsLong, so only a pending exception
    // tells a stored -1 from a failed conversion.
    if (v == -1 && PyErr_Occurred())
        py::throw_error_already_set();
    return v;
}

struct point {
    double x, y;
    point(double x_, double y_) : x(x_), y(y_) {}
};
// Both fields are constructor arguments, so no state is needed; the tuple's order must match
// init<double, double>.
struct point_pickle : py::pickle_support {
    static py::tuple getinitargs(point const &p) { return py::make_tuple(p.x, p.y); }
};

// Constructor arguments plus state the constructor does not take.
struct account {
    std::string owner;
    long balance = 0;
    explicit account(std::string o) : owner(std::move(o)) {}
};
// The owner travels as a constructor argument and the balance as state: owner "x" with balance 7
// gives ("x",) and (7,), and setstate reads the 7 back from item 0.
struct account_pickle : py::pickle_support {
    static py::tuple getinitargs(account const &a) { return py::make_tuple(a.owner); }
    static py::tuple getstate(account const &a) { return py::make_tuple(a.balance); }
    static void setstate(account &a, py::object state) { a.balance = state_int(state, 0); }
};

// State that covers the instance dictionary too.
struct tally {
    long count = 0;
};
struct tally_pickle : py::pickle_support {
    static constexpr bool getstate_manages_dict = true;
    // Takes the Python object rather than a tally, because the instance dictionary can be reached
    // only through it.
    static py::tuple getstate(py::object self) {
        long count =
            static_cast<tally *>(py::objects::find_instance_impl(self.ptr(), py::type_id<tally>()))
                ->count;
        // Item 0 is the count and item 1 the dictionary; setstate reads them by these positions,
        // so change both together.
        return py::make_tuple(count, py::object(self.attr("__dict__")));
    }
    static void setstate(py::object self, py::object state) {
        long count = state_int(state, 0);
        auto *t = static_cast<tally *>(
            py::objects::find_instance_impl(self.ptr(), py::type_id<tally>()));
        // The lookup gives null when self holds no tally; checking here keeps the write to count
        // from going through a null pointer.
        if (!t) {
            PyErr_SetString(PyExc_TypeError, "setstate needs a tally");
            py::throw_error_already_set();
        }
        t->count = count;
        // The saved entries are merged in: equal keys are overwritten, and other entries already
        // on self stay.
        py::object d = self.attr("__dict__");
        if (PyDict_Update(d.ptr(), PyTuple_GET_ITEM(state.ptr(), 1)) < 0)
            py::throw_error_already_set();
    }
};

// Picklable with nothing but its dictionary.
struct bag {};

// getstate without declaring that it covers the dictionary.
struct careless {
    long n = 5;
};
struct careless_pickle : py::pickle_support {
    static py::tuple getstate(careless const &c) { return py::make_tuple(c.n); }
    static void setstate(careless &c, py::object state) { c.n = state_int(state, 0); }
};

struct sealed {};

} // namespace

QUORL_PYTHON_MODULE(classes_pickle) {
    using namespace py;
    class_<point>("point", init<double, double>())
        .def_readwrite("x", &point::x)
        .def_readwrite("y", &point::y)
        .def_pickle(point_pickle());
    class_<account>("account", init<std::string>())
        .def_readonly("owner", &account::owner)
        .def_readwrite("balance", &account::balance)
        .def_pickle(account_pickle());
    class_<tally>("tally").def_readwrite("count", &tally::count).def_pickle(tally_pickle());
    class_<bag>("bag").def_pickle(pickle_support());
    class_<careless>("careless").def_readwrite("n", &careless::n).def_pickle(careless_pickle());
    // Exposed without def_pickle, unlike bag, which has no data either but opts in.
    class_<sealed>("sealed");
}
