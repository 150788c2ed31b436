// Micro-benchmark of the built-in type wrappers: the exact-type fast paths of list and dict next
// to the attribute calls that subclasses get, next to pybind11's wrappers and the bare C API.
// Best of several rounds, nanoseconds per operation.
#include <quorl/python.hpp>

#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace py = quorl::python;
namespace pb = pybind11;

namespace {

// Calls setup before the clock starts in each round, so its cost is not measured. The append rows
// use it to begin every round with an empty list, which then grows to 200000 items; without it
// later rounds would append to ever longer lists.
template <class Setup, class F> double best_ns(Setup setup, F f) {
    constexpr int rounds = 7, repetitions = 200000;
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        setup();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repetitions; ++i)
            f();
        std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / repetitions);
    }
    return best;
}

void row(char const *what, double ns) {
    std::printf("  %-44s %8.1f ns\n", what, ns);
}

} // namespace

int main() {
    // One interpreter serves both libraries. It is declared outside the block below, so every
    // Python object there is released before the interpreter shuts down.
    pb::scoped_interpreter interpreter;
    {
        py::object item(7);
        // Calling type with three arguments creates a real subclass, so its instances are lists
        // but fail an exact-type test and take the attribute path.
        py::object subclass = py::eval("type('L', (list,), {})");
        py::object dict_subclass = py::eval("type('D', (dict,), {})");

        std::printf("list.append\n");
        py::list exact;
        row("quorl list::append, exact list",
            best_ns([&] { exact = py::list(); }, [&] { exact.append(item); }));
        // The temporary instance lives until the end of the full expression, long enough for the
        // wrapper to take its own reference.
        py::list sub(py::borrowed(subclass().ptr()));
        row("quorl list::append, list subclass (attribute)",
            best_ns([&] { sub = py::list(py::borrowed(subclass().ptr())); },
                    [&] { sub.append(item); }));
        pb::list pexact;
        // Wraps the same Python object as item with a reference of its own, so both libraries
        // append an identical value.
        pb::object pitem = pb::reinterpret_borrow<pb::object>(item.ptr());
        row("pybind11 list::append",
            best_ns([&] { pexact = pb::list(); }, [&] { pexact.append(pitem); }));
        PyObject *raw = PyList_New(0);
        // Py_SETREF stores the new list before it releases the old one, so raw never points to a
        // freed object.
        row("C API PyList_Append", best_ns([&] { Py_SETREF(raw, PyList_New(0)); },
                                           [&] { PyList_Append(raw, item.ptr()); }));
        // No wrapper owns raw, so its last list is released by hand.
        Py_DECREF(raw);

        std::printf("dict.get (present key)\n");
        py::dict d;
        d["k"] = 1;
        // The key is built once, outside the timed call, so the rows measure the lookup and not
        // the creation of a string.
        py::object key("k");
        row("quorl dict::get, exact dict", best_ns([] {}, [&] { d.get(key); }));
        py::dict dsub(py::borrowed(dict_subclass().ptr()));
        dsub["k"] = 1;
        row("quorl dict::get, dict subclass (attribute)", best_ns([] {}, [&] { dsub.get(key); }));
        pb::dict pd;
        pd["k"] = 1;
        pb::object pkey = pb::str("k");
        row("pybind11 dict::operator[] + contains", best_ns([] {},
                                                            [&] {
                                                                // Makes two lookups, one for the test and one for
                                                                // the value. Indexing yields a lazy accessor, and
                                                                // converting it to pb::object is what makes it fetch
                                                                // the item.
                                                                if (pd.contains(pkey))
                                                                    (void)pb::object(pd[pkey]);
                                                            }));

        std::printf("str.upper\n");
        py::str s("hello world");
        row("quorl str::upper (PyObject_CallMethod)", best_ns([] {}, [&] { s.upper(); }));
        // Looks the method up by name in every iteration and then calls it, so both steps are
        // timed.
        row("quorl s.attr(\"upper\")()", best_ns([] {}, [&] { s.attr("upper")(); }));
        pb::str ps("hello world");
        row("pybind11 s.attr(\"upper\")()", best_ns([] {}, [&] { ps.attr("upper")(); }));
    }
    return 0;
}
