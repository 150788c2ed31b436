// Test module for the standard-library conversions: round trips per type, nested types,
// overloads over containers, callbacks from C++ (also from another thread) and results of
// Python callables.
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <chrono>
#include <complex>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace py = quorl::python;

namespace {

// Passes standard-library values from Python to C++ and back: identity takes and returns its
// argument by value, so one binding exercises both directions for a type. The which overloads
// report the parameter type that accepted an argument. The callback functions call a std::function
// at once, later through stored_callback, or on a second thread, for which released_gil gives up
// the interpreter lock.
template <class T> T identity(T x) {
    return x;
}

// Without a default constructor, a vector of these cannot be sized first and filled in afterwards.
struct Item {
    explicit Item(int v) : value(v) {}
    int value;
};

using nested = std::vector<std::pair<std::string, std::optional<int>>>;

// Keeps a function beyond the call that stored it, until the next store or clear_stored.
std::function<int(int)> stored_callback;

// Lets another thread take the GIL for the scope.
struct released_gil {
    // The constructing thread must hold the GIL. It may not touch Python objects until the
    // destructor has restored the saved thread state and with it the lock.
    released_gil() : state(PyEval_SaveThread()) {}
    ~released_gil() { PyEval_RestoreThread(state); }
    PyThreadState *state;
};

} // namespace

QUORL_PYTHON_MODULE(stl_convert) {
    using namespace py;
    py::class_<Item>("Item", py::init<int>()).def_readwrite("value", &Item::value);

    def("vector_int", &identity<std::vector<int>>);
    def("vector_double", &identity<std::vector<double>>);
    def("vector_str", &identity<std::vector<std::string>>);
    def("vector_bool", &identity<std::vector<bool>>);
    def("vector_item", &identity<std::vector<Item>>);
    def("vector_vector", &identity<std::vector<std::vector<int>>>);
    def("vector_complex", &identity<std::vector<std::complex<double>>>);
    def("deque_int", &identity<std::deque<int>>);
    def("list_int", &identity<std::list<int>>);
    def("array3", &identity<std::array<int, 3>>);
    def("set_int", &identity<std::set<int>>);
    def("uset_str", &identity<std::unordered_set<std::string>>);
    def("map_str_int", &identity<std::map<std::string, int>>);
    def("umap_int_vec", &identity<std::unordered_map<int, std::vector<double>>>);
    def("pair_int_str", &identity<std::pair<int, std::string>>);
    def("tuple3", &identity<std::tuple<int, double, std::string>>);
    def("tuple0", &identity<std::tuple<>>);
    def("optional_int", &identity<std::optional<int>>);
    def("variant_isd", &identity<std::variant<int, std::string, double>>);
    def("variant_mono", &identity<std::variant<std::monostate, int>>);
    def("nested", &identity<nested>);
    def("path", &identity<std::filesystem::path>);
    def("path_text", [](std::filesystem::path const &p) { return p.string(); });
    def("seconds", &identity<std::chrono::seconds>);
    def("microseconds", &identity<std::chrono::microseconds>);
    def("nanoseconds", &identity<std::chrono::nanoseconds>);
    def("float_seconds", &identity<std::chrono::duration<double>>);
    def("count_ms", [](std::chrono::milliseconds d) { return static_cast<long long>(d.count()); });
    def("view_length", [](std::string_view s) { return s.size(); });
    def("view_echo", [](std::string_view s) { return std::string(s); });
    def("optional_absent", [] { return std::optional<std::string>(); });
    def("histogram", [](std::vector<int> const &xs) {
        std::map<std::string, int> counts;
        // A negative odd number gives -1 here, which still counts as true, so -3 is odd. A key
        // exists only after its first number, so an empty list gives an empty map.
        for (int x : xs)
            ++counts[x % 2 ? "odd" : "even"];
        return counts;
    });

    // Overloads: the container that does not convert moves on to the next overload.
    def("which", [](std::string const &) { return std::string("str"); });
    def("which", [](std::vector<std::string> const &) { return std::string("list[str]"); });
    def("which", [](std::vector<int> const &) { return std::string("list[int]"); });

    // Callbacks.
    def("apply", [](std::function<int(int)> const &f, int x) { return f(x); });
    def("apply_many", [](std::function<int(int)> const &f, int n) {
        long long total = 0;
        for (int i = 0; i < n; ++i)
            total += f(i);
        return total;
    });
    def("apply_in_thread", [](std::function<int(int)> f, int x) {
        int result = 0;
        std::string error;
        {
            // A thread needs the GIL to run Python code. If the caller kept it while waiting in
            // join, both threads would wait for each other.
            released_gil release;
            std::thread t([&] {
                // An exception that left the thread function would end the program through
                // std::terminate, so its text is carried out in error instead.
                try {
                    result = f(x);
                } catch (std::exception const &e) {
                    error = e.what();
                }
            });
            // Once join returns, the thread has finished writing result and error, so both can be
            // read without a lock. It must come before the end of the block, because destroying a
            // joinable std::thread also ends the program.
            t.join();
        }
        if (!error.empty())
            return -1;
        return result;
    });
    def("is_empty", [](std::function<void()> const &f) { return !f; });
    // n is captured by value because the function outlives this call; an adder made with 3 turns 4
    // into 7.
    def("make_adder", [](int n) { return std::function<int(int)>([n](int x) { return x + n; }); });
    def("function_back", &identity<std::function<int(int)>>);
    def("store", [](std::function<int(int)> f) { stored_callback = std::move(f); });
    // With nothing stored, the call throws std::bad_function_call.
    def("call_stored", [](int x) { return stored_callback(x); });
    def("clear_stored", [] { stored_callback = nullptr; });
    def("callback_strings",
        [](std::function<std::vector<std::string>(std::map<std::string, int>)> const &f) {
            return f({{"a", 1}, {"b", 2}});
        });
}
