// The GIL and threads: C++ work without the GIL, and Python callbacks from C++ threads.
#include <quorl/python.hpp>

#include <thread>

namespace py = quorl::python;

long count_primes(long limit) { // runs without the GIL: touches no Python object
    long count = 0;
    for (long n = 2; n < limit; ++n) {
        bool prime = true;
        for (long d = 2; d * d <= n && prime; ++d)
            prime = n % d != 0;
        count += prime;
    }
    return count;
}

// Calls back into Python from a thread that C++ started.
void notify_from_thread(py::object callback) {
    py::gil_scoped_release unlocked; // let the new thread take the GIL
    std::thread worker([&callback] {
        py::gil_scoped_acquire locked;
        callback("from a C++ thread");
    });
    worker.join();
}

QUORL_PYTHON_MODULE(threads) {
    using namespace quorl::python;
    def("count_primes", &count_primes, release_gil());
    def("notify_from_thread", &notify_from_thread);
}
