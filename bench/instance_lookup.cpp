// Micro-benchmark of the instance search and the cast lookups that every argument conversion of
// a wrapped class runs: finding the held object, reaching a base through the cast cache, and a
// downcast through the dynamic identity. Best of several rounds, nanoseconds per lookup; also
// the cost of making a Python object that holds a copy of a C++ value, and releasing it.
#include <quorl/python.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace py = quorl::python;
namespace objects = quorl::python::objects;
using py::type_id;

namespace {

// The virtual destructor makes the type polymorphic, so the dynamic type of an object can be found
// from a Point pointer.
struct Point {
    virtual ~Point() = default;
    double x = 1, y = 2;
};
struct Derived : Point {
    int z = 3;
};

volatile void *sink;

// Times seven rounds of a million calls and returns the fastest average; a round of 20 ms gives 20
// ns.
template <class F> double best_ns(F &&f) {
    constexpr int rounds = 7, repetitions = 1000000;
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repetitions; ++i)
            f();
        std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / repetitions);
    }
    return best;
}

// Calls the metaclass as Python's type(name, bases, dict) is called: the format builds the name, a
// one-element tuple of bases and an empty dict. The result is a new reference, or null with a
// Python error set.
PyObject *new_class(char const *name, PyObject *base) {
    return PyObject_CallFunction(reinterpret_cast<PyObject *>(objects::class_metatype().get()),
                                 "s(O){}", name, base);
}

} // namespace

int main() {
    Py_InitializeEx(0);
    // These registrations come before any timed lookup: the rows that go from Derived to Point and
    // back depend on them.
    objects::register_dynamic_id<Point>();
    objects::register_base_casts<Derived, Point>();

    PyObject *point_class =
        new_class("Point", reinterpret_cast<PyObject *>(objects::class_type().get()));
    PyObject *derived_class = new_class("Derived", point_class);
    // Point's Python class is made by hand here, so it is also entered by hand in the
    // registration. The const_cast is needed because registered exposes it as const, and the entry
    // must be set before make_value_instance has to find a class for Point.
    auto &point_registration =
        const_cast<py::converter::registration &>(py::converter::registered<Point>::converters);
    point_registration.m_python_class = reinterpret_cast<PyTypeObject *>(point_class);

    PyObject *point = objects::make_value_instance(Point());
    PyObject *derived = PyObject_CallNoArgs(derived_class);
    // Calling the class only creates the Python object; the C++ Derived it holds is added by this
    // step.
    objects::install_holder<objects::value_holder<Derived>>(derived);
    PyObject *shared = PyObject_CallNoArgs(derived_class);
    // The pointer's static type is Point but the object is a Derived, so a search for Derived has
    // to go through the dynamic type.
    objects::install_holder<objects::pointer_holder<std::shared_ptr<Point>>>(
        shared, std::make_shared<Derived>());
    PyObject *number = PyLong_FromLong(12345);

    // The timings run while this array is initialised, in the order written, so all measuring is
    // finished before the first result is printed.
    struct row {
        char const *what;
        double ns;
    } rows[] = {
        {"search a built-in object (an int)",
         best_ns([&] { sink = objects::find_instance_impl(number, type_id<Point>()); })},
        {"Point held by value, asked for Point",
         best_ns([&] { sink = objects::find_instance_impl(point, type_id<Point>()); })},
        {"Derived held by value, asked for Point (upcast, cached)",
         best_ns([&] { sink = objects::find_instance_impl(derived, type_id<Point>()); })},
        {"shared_ptr<Point> to a Derived, asked for Derived (downcast, cached)",
         best_ns([&] { sink = objects::find_instance_impl(shared, type_id<Derived>()); })},
        {"Point held by value, asked for an unrelated type",
         best_ns([&] { sink = objects::find_instance_impl(point, type_id<int>()); })},
        {"make_value_instance(Point) and its release", best_ns([&] {
             PyObject *o = objects::make_value_instance(Point());
             // Drops the only reference, so destroying the object and its held Point is part of
             // the measured time.
             Py_DECREF(o);
         })},
    };
    for (row const &r : rows)
        std::printf("%-72s %7.1f ns\n", r.what, r.ns);

    Py_DECREF(point);
    Py_DECREF(derived);
    Py_DECREF(shared);
    Py_DECREF(number);
    return 0;
}
