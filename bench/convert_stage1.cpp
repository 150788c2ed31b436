// Micro-benchmark of argument conversion: stage 1 allocates nothing and converting an int
// argument creates no Python object. Side by side with pybind11's casters in one process.
//
// Allocations are counted by hooking Python's three allocator domains and the global operator
// new; times are the best of several rounds, in nanoseconds per conversion.
#include <quorl/python.hpp>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace py = quorl::python;
namespace cv = quorl::python::converter;
namespace pb = pybind11;

// ---- allocation counting ----------------------------------------------------------------------

static std::size_t cpp_allocations = 0;
// Counts calls through the three hooks below; the C++ and Python figures stay apart, so each
// report row can show them separately.
static std::size_t python_allocations = 0;

// Replaces the program-wide operator new, so allocations made by the library templates
// instantiated here are counted too. The default array form forwards to this one. A request for
// zero bytes asks malloc for one, because malloc(0) may return null and that would be reported as
// bad_alloc.
void *operator new(std::size_t n) {
    ++cpp_allocations;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Has to use free, since the replaced operator new takes its memory from malloc.
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Holds the allocators that were in place before hooking. Each hook gets the address of its entry
// as ctx, so the array needs static storage: Python goes on using it until the process ends.
PyMemAllocatorEx original[3];
PyMemAllocatorDomain const domains[3] = {PYMEM_DOMAIN_RAW, PYMEM_DOMAIN_MEM, PYMEM_DOMAIN_OBJ};

// Forwards with a->ctx, the original allocator's own context; passing ctx on would hand it this
// hook's entry instead.
void *counted_malloc(void *ctx, std::size_t n) {
    ++python_allocations;
    auto *a = static_cast<PyMemAllocatorEx *>(ctx);
    return a->malloc(a->ctx, n);
}
void *counted_calloc(void *ctx, std::size_t k, std::size_t n) {
    ++python_allocations;
    auto *a = static_cast<PyMemAllocatorEx *>(ctx);
    return a->calloc(a->ctx, k, n);
}
// Every realloc call counts as one allocation, even when the block shrinks or stays in place.
void *counted_realloc(void *ctx, void *p, std::size_t n) {
    ++python_allocations;
    auto *a = static_cast<PyMemAllocatorEx *>(ctx);
    return a->realloc(a->ctx, p, n);
}
// Frees are not counted, so the figures are totals of requests and not of live blocks.
void counted_free(void *ctx, void *p) {
    auto *a = static_cast<PyMemAllocatorEx *>(ctx);
    a->free(a->ctx, p);
}

// Works on a running interpreter because each hook forwards to the allocator it replaced: a block
// obtained before hooking is still freed by the allocator that made it.
void hook_python_allocators() {
    for (int i = 0; i < 3; ++i) {
        PyMem_GetAllocator(domains[i], &original[i]);
        PyMemAllocatorEx counted{&original[i], counted_malloc, counted_calloc, counted_realloc,
                                 counted_free};
        // Python copies the struct, so the local may go out of scope; only original[i] has to
        // stay.
        PyMem_SetAllocator(domains[i], &counted);
    }
}

struct allocations {
    std::size_t cpp, python;
};
// Runs f once and returns the growth of both counters, so earlier allocations do not matter.
template <class F> allocations count_allocations(F &&f) {
    std::size_t c0 = cpp_allocations, p0 = python_allocations;
    f();
    return {cpp_allocations - c0, python_allocations - p0};
}

// Keeps the fastest round, as interruptions can only make a round slower. A round of 2000000 calls
// that takes 10 ms gives 5 ns. With BENCH_ITERATIONS set there is a single round, so an
// instruction count covers each case just once.
template <class F> double best_ns(F &&f, int iterations) {
    double best = 1e300;
    int const rounds = std::getenv("BENCH_ITERATIONS") ? 1 : 7;
    for (int round = 0; round < rounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i)
            f();
        auto t1 = std::chrono::steady_clock::now();
        best =
            std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / iterations);
    }
    return best;
}

// Writes to a volatile must be carried out, which keeps the optimiser from dropping the measured
// conversions.
volatile long sink;

// Asks only whether the argument is convertible and never calls c(), so no C++ value is requested.
// Staying out of line makes each iteration a real call, as for the pybind11 functions.
template <class T> [[gnu::noinline]] void quorl_stage1(PyObject *o) {
    cv::arg_from_python<T> c(o);
    sink = c.convertible();
}
// Overload resolution prefers this non-template for strings, which the cast in the template below
// could not handle.
long use(std::string const &s) {
    return static_cast<long>(s.size());
}
template <class T> long use(T v) {
    return static_cast<long>(v);
}

// The value may be fetched only after convertible() has said yes; a refused argument leaves sink
// as it was.
template <class T> [[gnu::noinline]] void quorl_full(PyObject *o) {
    cv::arg_from_python<T> c(o);
    if (c.convertible())
        sink = use(c());
}
// Passing true permits implicit conversions, as the int to double row needs.
template <class T> [[gnu::noinline]] void pybind_load(PyObject *o) {
    pb::detail::make_caster<T> caster;
    if (caster.load(pb::handle(o), true))
        sink = use(pb::detail::cast_op<T>(caster));
}
// pybind11's load checks and stores the value in one step, so this peer of stage 1 already does
// the conversion for numbers.
template <class T> [[gnu::noinline]] void pybind_no_convert(PyObject *o) {
    pb::detail::make_caster<T> caster;
    sink = caster.load(pb::handle(o), false);
}

// Allocations are counted for the first function only, over 1000 calls. A null peer has no
// counterpart to time and prints as 0.0 ns.
void row(char const *what, PyObject *o, void (*quorl)(PyObject *), void (*peer)(PyObject *),
         int n) {
    allocations a = count_allocations([&] {
        for (int i = 0; i < 1000; ++i)
            quorl(o);
    });
    double q = best_ns([&] { quorl(o); }, n);
    double p = peer ? best_ns([&] { peer(o); }, n) : 0;
    std::printf("%-40s %8.1f ns %8.1f ns   %6zu C++ / %6zu Python allocations per 1000\n", what, q,
                p, a.cpp, a.python);
}

} // namespace

int main() {
    Py_InitializeEx(0);
    hook_python_allocators();
    {
        // These objects live in an inner block so that their references are dropped before
        // Py_FinalizeEx. The value 1L << 40 does not fit a 32-bit int, so it is used with long.
        py::object small = py::object(7), big = py::object(1L << 40), real = py::object(2.5);
        py::object text(py::handle<>(PyUnicode_FromString("hello, world")));
        // Holds 12 characters but 14 UTF-8 bytes, so the string's internal storage cannot serve
        // directly as the UTF-8 text.
        py::object accented(py::handle<>(PyUnicode_FromString("h\xc3\xa9llo, w\xc3\xb6rld")));
        py::object none;
        // BENCH_ITERATIONS lowers the count for instruction counting under callgrind.
        char const *env = std::getenv("BENCH_ITERATIONS");
        int const n = env ? std::atoi(env) : 2000000;
        std::printf("%-40s %11s %11s   %s\n", "conversion", "quorl", "pybind11",
                    "quorl allocations");
        row("stage 1: int -> int", small.ptr(), &quorl_stage1<int>, &pybind_no_convert<int>, n);
        row("stage 1: str -> int (refused)", text.ptr(), &quorl_stage1<int>,
            &pybind_no_convert<int>, n);
        row("stage 1: float -> double", real.ptr(), &quorl_stage1<double>,
            &pybind_no_convert<double>, n);
        row("stage 1: str -> std::string", text.ptr(), &quorl_stage1<std::string>, nullptr, n);
        row("stage 1: None -> std::string (refused)", none.ptr(), &quorl_stage1<std::string>,
            nullptr, n);
        row("both stages: int -> int", small.ptr(), &quorl_full<int>, &pybind_load<int>, n);
        row("both stages: 2**40 -> long", big.ptr(), &quorl_full<long>, &pybind_load<long>, n);
        row("both stages: float -> double", real.ptr(), &quorl_full<double>, &pybind_load<double>,
            n);
        row("both stages: int -> double", small.ptr(), &quorl_full<double>, &pybind_load<double>,
            n);
        // String rows run a quarter of the iterations, 500000 by default; best_ns divides by the
        // count it is given, so rows stay comparable.
        row("both stages: str -> std::string", text.ptr(), &quorl_full<std::string>,
            &pybind_load<std::string>, n / 4);
        row("both stages: non-ASCII str -> std::string", accented.ptr(), &quorl_full<std::string>,
            &pybind_load<std::string>, n / 4);
    }
    Py_FinalizeEx();
    return 0;
}
