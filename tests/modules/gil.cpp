// Test module for the GIL guards and release_gil(): long C++ calls that let other Python threads
// run, and C++ threads that call back into Python.
// Not built for 2.7, which none of its tests serve (their expectations are Python 3's).
// needs: python3
// needs: stubs
#include <quorl/python.hpp>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace py = quorl::python;

namespace {

std::atomic<bool> flag{false};

void clear_flag() {
    flag = false;
}
void set_flag() {
    flag = true;
}

// Waits up to `timeout_ms` for another thread to call set_flag(); true when it did.
bool wait_for_flag(int timeout_ms) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!flag) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the calling thread holds the GIL while the C++ body runs.
bool holds_gil() {
    return PyGILState_Check() != 0;
}

std::string repeat(std::string const &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

int fail_unlocked(int) {
    throw std::invalid_argument("refused without the GIL");
}

// Calls `callback(i)` from `n` C++ threads that never had a thread state, with the calling
// thread's GIL released meanwhile; returns the results in thread order.
py::list call_from_threads(py::object callback, int n) {
    std::vector<py::object> results(static_cast<std::size_t>(n));
    std::vector<std::string> errors(static_cast<std::size_t>(n));
    {
        py::gil_scoped_release unlocked;
        py::gil_scoped_release nested; // does nothing: this thread no longer holds the GIL
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                py::gil_scoped_release none; // no thread state yet: does nothing
                py::gil_scoped_acquire locked;
                py::gil_scoped_acquire again; // nests
                try {
                    results[static_cast<std::size_t>(i)] = callback(i);
                } catch (py::error_already_set const &) {
                    PyErr_Clear();
                    errors[static_cast<std::size_t>(i)] = "error";
                }
                // The objects die with the GIL held.
            });
        for (auto &t : threads)
            t.join();
    }
    py::list out;
    for (int i = 0; i < n; ++i) {
        if (!errors[static_cast<std::size_t>(i)].empty())
            out.append(py::object(errors[static_cast<std::size_t>(i)]));
        else
            out.append(results[static_cast<std::size_t>(i)]);
    }
    return out;
}

// From inside a call that released the GIL: takes it back to call a Python callable.
int call_back_unlocked(py::object const &callback) {
    py::gil_scoped_acquire locked;
    return py::extract<int>(callback())();
}

struct worker {
    int base = 10;
    int slow_add(int x) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return base + x;
    }
};

} // namespace

QUORL_PYTHON_MODULE(gil) {
    py::def("clear_flag", &clear_flag);
    py::def("set_flag", &set_flag);
    py::def("wait_for_flag", &wait_for_flag, py::release_gil());
    py::def("holds_gil", &holds_gil, py::release_gil());
    py::def("holds_gil_locked", &holds_gil);
    py::def("repeat", &repeat, (py::arg("s"), py::arg("n") = 2), py::release_gil(),
            "Repeats s n times.");
    py::def("fail_unlocked", &fail_unlocked, py::release_gil());
    py::def("call_from_threads", &call_from_threads);
    py::def("call_back_unlocked", &call_back_unlocked, py::release_gil());
    py::def(
        "unlocked_lambda", [](int a, int b) { return a * b; }, py::release_gil());
    py::class_<worker>("Worker").def("slow_add", &worker::slow_add, py::release_gil());
}
