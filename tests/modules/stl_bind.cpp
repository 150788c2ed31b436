// Test module for containers bound as classes: a vector and a map with reference semantics.
#include <quorl/python.hpp>
#include <quorl/python/stl_bind.hpp>

#include <map>
#include <string>
#include <vector>

namespace py = quorl::python;

QUORL_PYTHON_MODULE(stl_bind) {
    using namespace py;
    bind_vector<std::vector<long>>("IntVector");
    bind_map<std::map<std::string, double>>("Weights");
    // Items whose comparison runs Python code, which may change the container meanwhile.
    bind_vector<std::vector<object>>("ObjectVector");
    bind_map<std::map<std::string, object>>("ObjectMap");

    def("double_in_place", [](std::vector<long> &v) {
        for (long &x : v)
            x *= 2;
    });
    def("total", [](std::vector<long> const &v) {
        long long t = 0;
        for (long x : v)
            t += x;
        return t;
    });
    def("by_value", [](std::vector<long> v) { return v.size(); });
    def("make", [](int n) { return std::vector<long>(static_cast<std::size_t>(n), 7); });
    def("set_weight",
        [](std::map<std::string, double> &m, std::string const &k, double w) { m[k] = w; });
    def("weight_sum", [](std::map<std::string, double> const &m) {
        double t = 0;
        for (auto const &e : m)
            t += e.second;
        return t;
    });
}
