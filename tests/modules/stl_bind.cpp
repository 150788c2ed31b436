// Test module for containers bound as classes: a vector and a map with reference semantics.
#include <quorl/python.hpp>
#include <quorl/python/stl_bind.hpp>

#include <map>
#include <string>
#include <vector>

namespace py = quorl::python;

// Binds a vector and a map as Python classes and adds functions that take them by reference, by
// const reference and by value. double_in_place and set_weight change the container through a
// reference, so a caller can check that its own object changed.
QUORL_PYTHON_MODULE(stl_bind) {
    using namespace py;
    bind_vector<std::vector<int>>("IntVector");
    bind_map<std::map<std::string, double>>("Weights");

    def("double_in_place", [](std::vector<int> &v) {
        for (int &x : v)
            x *= 2;
    });
    def("total", [](std::vector<int> const &v) {
        long long t = 0;
        for (int x : v)
            t += x;
        return t;
    });
    def("by_value", [](std::vector<int> v) { return v.size(); });
    def("make", [](int n) { return std::vector<int>(static_cast<std::size_t>(n), 7); });
    // m[k] adds a missing key and overwrites a present one.
    def("set_weight",
        [](std::map<std::string, double> &m, std::string const &k, double w) { m[k] = w; });
    def("weight_sum", [](std::map<std::string, double> const &m) {
        double t = 0;
        for (auto const &e : m)
            t += e.second;
        return t;
    });
}
