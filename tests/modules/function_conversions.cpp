// Test module for functions and std::function: how often a functor is copied into the bound
// function, None as an empty std::function, and C++ functions that come back to C++.
// Not built for 2.7: its tests use pytest's parametrisation as Python 3 runs it.
// needs: python3
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <functional>

namespace py = quorl::python;

namespace {

struct counting {
    static inline int copies = 0;
    static inline int moves = 0;
    counting() = default;
    counting(counting const &) { ++copies; }
    counting(counting &&) noexcept { ++moves; }
    counting &operator=(counting const &) = delete;
    int operator()(int x) const { return x + 1; }
};

int twice(int x) {
    return 2 * x;
}

} // namespace

QUORL_PYTHON_MODULE(function_conversions) {
    using namespace py;
    def("copies", [] { return counting::copies; });
    def("moves", [] { return counting::moves; });
    def("reset", [] { counting::copies = counting::moves = 0; });
    // Binding in a call, so that the copies of the binding itself are counted.
    def("bind_lvalue", [] {
        scope in_module(import("function_conversions"));
        counting const c;
        def("from_lvalue", c);
    });
    def("bind_rvalue", [] {
        scope in_module(import("function_conversions"));
        def("from_rvalue", counting{});
    });
    def("functor_function", [] { return std::function<int(int)>(counting{}); });
    def("twice", &twice);
    def("call", [](std::function<int(int)> const &f, int x) { return f ? f(x) : -1; });
    def("is_empty", [](std::function<int(int)> f) { return !f; });
}
