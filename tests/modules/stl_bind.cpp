// Test module for containers bound as classes: a vector and a map with reference semantics.
#include <quorl/python.hpp>
#include <quorl/python/stl_bind.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {
// Items without ==: bound containers of them have no comparison methods.
struct opaque {
    int id = 0;
};
// Items that cannot be copied: parts owned through unique_ptr, and sealed values.
struct part {
    int id;
    explicit part(int i) : id(i) {}
};
struct sealed {
    int id = 0;
    std::unique_ptr<int> extra;
};
} // namespace

QUORL_PYTHON_MODULE(stl_bind) {
    using namespace py;
    bind_vector<std::vector<long>>("IntVector");
    bind_map<std::map<std::string, double>>("Weights");
    // Items whose comparison runs Python code, which may change the container meanwhile.
    bind_vector<std::vector<object>>("ObjectVector");
    bind_map<std::map<std::string, object>>("ObjectMap");

    // Bound here only: stl_convert, in the same process, keeps returning lists of bool.
    bind_vector<std::vector<bool>>("VectorBool");
    def("flipped", [](std::vector<bool> v) {
        v.flip();
        return v;
    });
    class_<opaque>("Opaque", init<>()).def_readwrite("id", &opaque::id);
    bind_vector<std::vector<opaque>>("OpaqueVector");
    bind_map<std::map<std::string, opaque>>("OpaqueMap");
    bind_map<std::map<int, int const>>("FixedMap");
    class_<part, std::unique_ptr<part>>("Part", init<int>()).def_readwrite("id", &part::id);
    bind_vector<std::vector<std::unique_ptr<part>>>("PartVector");
    def("part_ids", [](std::vector<std::unique_ptr<part>> const &v) {
        list ids;
        for (auto const &p : v)
            ids.append(p ? p->id : -1);
        return ids;
    });
    def("add_missing_part", [](std::vector<std::unique_ptr<part>> &v) { v.emplace_back(); });
    class_<sealed, noncopyable>("Sealed", no_init).def_readwrite("id", &sealed::id);
    bind_vector<std::vector<sealed>>("SealedVector");
    def("fill_sealed", [](std::vector<sealed> &v, int n) {
        for (int i = 0; i < n; ++i)
            v.push_back(sealed{i, std::make_unique<int>(i)});
    });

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
