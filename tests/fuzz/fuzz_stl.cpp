// Fuzz target: the standard-library conversions fed nested containers, iterables that change or
// fail while they convert, durations at the edges of their types and text that only the
// conversion holds. Each conversion must succeed or raise (never both, never neither); views
// are read in full while their conversion lives; durations that convert must convert back.
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include "fuzz_objects.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace py = quorl::python;

namespace {

PyObject *g_make = nullptr; // make(data) -> object, defined in Python below
// Holds f, g and h in that order, filled by bind_functions; call_all relies on f coming first.
std::vector<PyObject *> g_functions;

// Each decision in build takes one or more bytes, and a spent Reader gives 0, so any input ends in
// a finite object. Containers hold at most four built items and stop at depth 4, where the modulus
// 4 leaves only scalars. Bytes 04 02 00 01 05 give kind 4, a list of two: kind 0 with one byte
// makes 5, then the spent reader makes 0, hence [5, 0]. Mutator and Probe get their target only
// after the container exists, since they must point back at it.
char const *const factory_source = R"(
import datetime

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0
    def byte(self):
        if self.pos >= len(self.data):
            return 0
        self.pos += 1
        return self.data[self.pos - 1]
    def number(self):
        n = self.byte() % 10
        return int.from_bytes(bytes(self.byte() for _ in range(n)), "little", signed=True)

class Mutator:
    """An integer whose conversion changes the container it sits in."""
    def __init__(self, how, value):
        self.how, self.value, self.target = how, value, None
    def __index__(self):
        t = self.target
        if t is not None:
            if self.how == 0 and hasattr(t, "append"): t.append(self.value)
            elif self.how == 1 and isinstance(t, list) and t: t.pop()
            elif self.how == 2 and hasattr(t, "clear"): t.clear()
            elif self.how == 3 and isinstance(t, dict): t["k" + str(self.value)] = 0
            elif self.how == 4 and isinstance(t, set): t.add(self.value)
        return self.value

class Probe:
    """An iterable whose attribute probe empties the container it sits in."""
    def __init__(self, answer):
        self.answer, self.target = answer, None
    def __iter__(self):
        return iter([1, 2])
    def __getattr__(self, name):
        if self.target is not None:
            self.target.clear()
        if self.answer:
            return lambda: None
        raise AttributeError(name)

class Mapping:
    def __init__(self, entries):
        self.entries = entries
    def keys(self):
        return [k for k, _ in self.entries]
    def items(self):
        return [("".join([str(k), "-"]), v) for k, v in self.entries]
    def __getitem__(self, key):
        return 0
    def __len__(self):
        return len(self.entries)

def failing(items, at):
    for i, x in enumerate(items):
        if i == at:
            raise ValueError("failing iterable")
        yield x

EDGES = [0, 1, -1, 106751, -106752, 999999999, -999999999, 200000, -200000, 11574, 24855]

def make(data):
    return build(Reader(data), 0)

def build(r, depth):
    kind = r.byte() % (15 if depth < 4 else 4)
    if kind == 0: return r.number()
    if kind == 1: return "".join(["s", str(r.number()), "-" * (r.byte() % 40)])
    if kind == 2: return r.byte() / 7.0 * (10 ** (r.byte() % 25)) * (-1 if r.byte() & 1 else 1)
    if kind == 3:
        days = EDGES[r.byte() % len(EDGES)]
        return datetime.timedelta(days=days, seconds=r.byte() * 340, microseconds=r.number() % 1000000)
    items = [build(r, depth + 1) for _ in range(r.byte() % 5)]
    if kind == 4: return items
    if kind == 5: return tuple(items)
    if kind == 6: return (x for x in items)
    if kind == 7: return failing(items, r.byte() % 4)
    if kind == 8:
        try: return set(items)
        except TypeError: return items
    if kind == 9: return {"k" + str(i): x for i, x in enumerate(items)}
    if kind == 10: return Mapping(list(enumerate(items)))
    if kind == 11:
        m = Mutator(r.byte() % 5, r.byte())
        items.insert(r.byte() % (len(items) + 1), m)
        box = [items, set(x for x in items if isinstance(x, (int, str))) | {m}, dict(enumerate(items))][r.byte() % 3]
        m.target = box
        return box
    if kind == 12:
        p = Probe(r.byte() & 1)
        items.insert(0, p)
        p.target = items
        return items
    if kind == 13: return bytearray(r.byte() % 3)
    return None
)";

// Does not return: the abort is what the fuzzer records as a finding, so the message goes out
// first. It also cannot be mistaken for a C++ exception inside handle_exception.
void fail(char const *what, char const *type) {
    std::fprintf(stderr, "conversion invariant broken for %s: %s\n", type, what);
    std::abort();
}

// Reads every character a value's views refer to.
std::size_t touch(std::string_view s) {
    // The sum merely gives the reads a result; loading every byte is the point, as a view into
    // released memory then shows up under a memory checker.
    std::size_t sum = 0;
    for (char c : s)
        sum += static_cast<unsigned char>(c);
    return sum;
}
// A null pointer counts as no characters, because building a string_view from null is undefined.
std::size_t touch(char const *s) {
    return s ? touch(std::string_view(s)) : 0;
}
// Fallback for values with no views to follow. A std::string lands here too, since this exact
// match beats its conversion to string_view.
template <class T> std::size_t touch(T const &) {
    return 0;
}
template <class A, class B> std::size_t touch(std::pair<A, B> const &p) {
    return touch(p.first) + touch(p.second);
}
template <class T> std::size_t touch(std::optional<T> const &o) {
    return o ? touch(*o) : 0;
}
// The template can see its own name, so a vector of vectors of views is followed down to the
// characters.
template <class T, class A> std::size_t touch(std::vector<T, A> const &c) {
    std::size_t sum = 0;
    for (auto const &x : c)
        sum += touch(x);
    return sum;
}
template <class T, std::size_t N> std::size_t touch(std::array<T, N> const &c) {
    std::size_t sum = 0;
    for (auto const &x : c)
        sum += touch(x);
    return sum;
}
// Keys and values are both followed, as either may be a view. Vector values are reached because
// their overload is declared above: the lookup made at instantiation searches std, not this
// namespace.
template <class K, class V, class C, class A> std::size_t touch(std::map<K, V, C, A> const &c) {
    std::size_t sum = 0;
    for (auto const &x : c)
        sum += touch(x.first) + touch(x.second);
    return sum;
}

// Writing the sum to a volatile keeps the optimizer from dropping the reads in touch.
volatile std::size_t g_sink;

// A duration that converted converts back: to a timedelta that converts to the same duration.
template <class T> void check_round_trip(PyObject *source, T const &value, char const *type) {
    // Only whole-number tick counts are compared; for duration<double> the body compiles to
    // nothing.
    if constexpr (std::is_integral_v<typename T::rep>) {
        // Gives a new reference, released at the end of the block; on null there is nothing to
        // release, only the error to clear.
        PyObject *back = py::converter::stl::duration_conversions<T>::to_python(&value);
        if (!back) {
            PyErr_Clear(); // in range of the C++ type, beyond timedelta's (seconds beyond 1e9
                           // days)
            return;
        }
        py::converter::arg_from_python<T> again(back);
        if (!again.convertible())
            fail("a timedelta made from a duration does not convert", type);
        // again() may throw, and that counts as a failure here, because this timedelta came from
        // the converter itself. The smaller duration is taken from the larger so that an unsigned
        // count cannot wrap.
        if (py::handle_exception([&] {
                // A timedelta holds microseconds: finer ticks come back to the nearest one.
                auto const error = again() > value ? again() - value : value - again();
                // Rounding to a microsecond moves a value by at most 500 ns: 1234567890 ns comes
                // back as 1234568000 ns, an error of 110. For microseconds the cast of 500 ns
                // gives 0, so they must match exactly, as must the coarser seconds and days.
                if (std::ratio_less_equal_v<typename T::period, std::micro>
                        ? error > std::chrono::duration_cast<T>(std::chrono::nanoseconds(500))
                        : error.count() != 0)
                    fail("a duration does not survive a round trip", type);
            }))
            fail("a timedelta made from a duration raised converting back", type);
        Py_DECREF(back);
        (void)source;
    }
}

// Declared early because convert names it with an explicit template argument before its
// definition.
template <class T> void convert_from(PyObject *source, char const *type);

// Chooses at compile time whether to call check_round_trip, which uses T::rep and would not
// compile for a container.
template <class T> struct is_duration : std::false_type {};
template <class R, class P> struct is_duration<std::chrono::duration<R, P>> : std::true_type {};

// Owns the object for one target type; convert_from only borrows it. A null from make leaves no
// error pending, so that type is just skipped.
template <class T, class Make> void convert(Make const &make, char const *type) {
    PyObject *source = make(); // a fresh object: converting may change or consume it
    if (!source)
        return;
    convert_from<T>(source, type);
    Py_DECREF(source);
}

// Follows the two stages of a conversion: constructing c decides whether the object fits, and c()
// builds the value. c stays alive to the end of the function because views in the value may refer
// to storage it holds.
template <class T> void convert_from(PyObject *source, char const *type) {
    py::converter::arg_from_python<T> c(source);
    // Checked before convertible(), since a refusal must be silent too. An error left here would
    // otherwise be blamed on stage 2.
    if (PyErr_Occurred())
        fail("stage 1 left an error pending", type);
    if (!c.convertible())
        return;
    bool raised = py::handle_exception([&] {
        // The value is read inside the guarded call, while both c and the source object are alive.
        T const &value = c();
        g_sink = touch(value);
        if constexpr (is_duration<T>::value)
            check_round_trip(source, value, type);
    });
    // Raising is an accepted outcome, for instance from a failing iterable, but the Python error
    // must then be set.
    if (raised && !PyErr_Occurred())
        fail("stage 2 failed without a Python error", type);
    if (!raised && PyErr_Occurred())
        fail("stage 2 succeeded with an error pending", type);
    // The interpreter raises SystemError for misuse of its C API, so unlike a ValueError or
    // TypeError it is never accepted as an answer to odd input.
    if (raised && PyErr_ExceptionMatches(PyExc_SystemError)) {
        PyErr_Print();
        fail("SystemError", type);
    }
    // Drops an accepted error so that the next type starts with none pending, as its stage 1 check
    // requires.
    PyErr_Clear();
}

using days = std::chrono::duration<int, std::ratio<86400>>;

// Takes the maker rather than an object because a generator is spent after one conversion and a
// Mutator may have altered its container. The string beside each type serves only the failure
// message.
template <class Make> void convert_all(Make const &o) {
    convert<std::vector<int>>(o, "vector<int>");
    convert<std::array<int, 3>>(o, "array<int, 3>");
    convert<std::array<std::vector<int>, 2>>(o, "array<vector<int>, 2>");
    convert<std::deque<long long>>(o, "deque<long long>");
    convert<std::list<double>>(o, "list<double>");
    convert<std::set<int>>(o, "set<int>");
    convert<std::unordered_set<std::string>>(o, "unordered_set<string>");
    convert<std::map<std::string, int>>(o, "map<string, int>");
    convert<std::unordered_map<std::string, std::vector<int>>>(o, "unordered_map<string, vector>");
    convert<std::pair<int, std::string_view>>(o, "pair<int, string_view>");
    convert<std::tuple<int, double, std::string>>(o, "tuple<int, double, string>");
    convert<std::optional<std::vector<std::string_view>>>(o, "optional<vector<string_view>>");
    convert<std::variant<int, std::string, std::vector<int>>>(o, "variant<int, string, vector>");
    convert<std::vector<std::vector<std::string_view>>>(o, "vector<vector<string_view>>");
    convert<std::map<std::string_view, std::vector<std::string_view>>>(o, "map<sv, vector<sv>>");
    convert<std::vector<char const *>>(o, "vector<char const*>");
    convert<std::array<std::string_view, 2>>(o, "array<string_view, 2>");
    convert<std::vector<std::optional<int>>>(o, "vector<optional<int>>");
    convert<std::string_view>(o, "string_view");
    convert<std::chrono::seconds>(o, "seconds");
    // With a 64-bit count, 106751 days fit but -106752 days lie about 763 seconds below the
    // minimum. Three steps of 340 seconds, 1020 in all, bring that value back into range, so
    // inputs fall on both sides of the limit.
    convert<std::chrono::nanoseconds>(o, "nanoseconds");
    convert<std::chrono::microseconds>(o, "microseconds");
    convert<days>(o, "days");
    // Negative timedeltas from the factory have no value in this type.
    convert<std::chrono::duration<unsigned>>(o, "duration<unsigned>");
    convert<std::chrono::duration<double>>(o, "duration<double>");
}

// Runs as the module body, so def and the default scope act on the module being initialized.
void bind_functions() {
    // Overloads over containers: refusal reasons, argument errors, unique_ptr-free dispatch.
    py::def("f", [](std::vector<int> const &v) { return v.size(); });
    py::def("f", [](std::map<std::string, std::vector<std::string_view>> const &m) {
        return touch(m);
    });
    py::def("f", [](std::array<std::string_view, 2> const &a) { return touch(a); });
    // The mask keeps a negative count small and non-negative before the cast: -1 becomes 255.
    py::def("g", [](std::chrono::nanoseconds d, std::vector<std::string_view> const &v) {
        return static_cast<std::size_t>(d.count() & 0xff) + touch(v);
    });
    // The pointer may be null, so it is tested before its first character is read.
    py::def("h", [](char *c, std::vector<int> const &v) { return (c ? *c : 0) + v.size(); });
    py::scope here;
    // ptr() does not add a reference and the temporary object ends with the statement. Until
    // LLVMFuzzerInitialize takes its own references, the module's attributes keep the functions
    // alive.
    for (char const *name : {"f", "g", "h"})
        g_functions.push_back(py::object(here.attr(name)).ptr());
}

// Has static storage because the interpreter keeps using the definition after the module is made.
// The size -1 says that the module keeps its state in globals.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "fuzz_stl", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

// Borrows both arguments and passes the same pair to every function, so g and h may see a
// container that f changed or a generator that it consumed.
void call_all(PyObject *a, PyObject *b) {
    for (PyObject *fn : g_functions) {
        // f takes one argument, the others two; the null pointer ends the variable argument list.
        PyObject *result = fn == g_functions[0] ? PyObject_CallFunctionObjArgs(fn, a, nullptr)
                                                : PyObject_CallFunctionObjArgs(fn, a, b, nullptr);
        // A C API call must return a result or set an error, never both and never neither. A
        // TypeError for arguments that match no overload is a normal outcome.
        if (result && PyErr_Occurred())
            fail("a call returned a result with an error pending", "call");
        if (!result && !PyErr_Occurred())
            fail("a call failed without an error", "call");
        if (!result && PyErr_ExceptionMatches(PyExc_SystemError)) {
            PyErr_Print();
            fail("SystemError", "call");
        }
        // Cleared before the result is released, so that its destruction and the next call start
        // without a pending error.
        PyErr_Clear();
        Py_XDECREF(result);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Must come first, because it starts the interpreter that the later steps need.
    g_make = fuzz_objects::start_with_factory(factory_source);
    py::enable_number_protocol(); // items with __index__ run Python code while they convert
    // Runs bind_functions, which fills g_functions, so it has to precede the loop that takes
    // references.
    fuzz_objects::init_fuzzed_module(g_module, &bind_functions);
    for (PyObject *f : g_functions)
        Py_INCREF(f); // kept for the whole run
    return 0;
}

// Input: the bytes the factory reads. An object made from them converts to every type (a fresh
// one each time: converting may change or consume it), then two are passed to the functions.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size) {
    auto make = [&]() -> PyObject * {
        PyObject *o = PyObject_CallFunction(g_make, "y#", reinterpret_cast<char const *>(data),
                                            static_cast<Py_ssize_t>(size));
        // The factory itself can raise: 999999999 days plus 255 * 340 = 86700 seconds carries into
        // one more day, which timedelta rejects with OverflowError.
        if (!o)
            PyErr_Clear();
        return o;
    };
    convert_all(make);
    // Two separate objects from the same bytes, so consuming or changing one leaves the other
    // intact.
    PyObject *a = make();
    PyObject *b = make();
    if (a && b)
        call_all(a, b);
    // Either may be null when the factory raised, which Py_XDECREF accepts.
    Py_XDECREF(a);
    Py_XDECREF(b);
    return 0;
}
