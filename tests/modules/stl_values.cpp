// Test module for the standard-library values beyond containers: valarray, nullptr_t, arrays of
// items without a default constructor, reference_wrapper, and pointers to value-converted types.
// Not built for 2.7: its tests use pytest's parametrisation as Python 3 runs it.
// needs: python3
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <valarray>
#include <vector>

namespace py = quorl::python;

namespace {

// No default constructor: an array of these is made from its converted items.
struct label {
    explicit label(std::string t) : text(std::move(t)) {}
    std::string text;
};

struct counter {
    int count = 0;
};

counter shared_counter;

} // namespace

QUORL_PYTHON_MODULE(stl_values) {
    using namespace py;
    class_<label>("Label", init<std::string>()).def_readonly("text", &label::text);
    class_<counter>("Counter").def_readwrite("count", &counter::count);

    def("scaled",
        [](std::valarray<double> const &v, double k) { return std::valarray<double>(v * k); });
    def("valarray_size", [](std::valarray<int> const &v) { return v.size(); });

    def("is_null", [](std::nullptr_t p) { return p == nullptr; });
    def("null", [] { return nullptr; });

    def("join_labels",
        [](std::array<label, 3> const &a) { return a[0].text + a[1].text + a[2].text; });
    def("labels", [] { return std::array<label, 2>{{label("x"), label("y")}}; });

    def("bump", [](std::reference_wrapper<counter> c) { ++c.get().count; });
    def("read", [](std::reference_wrapper<int const> x) { return x.get() + 1; });
    def("shared_counter", [] { return std::ref(shared_counter); });
    def("shared_count", [] { return std::cref(shared_counter.count); });

    def("sum_or_none", [](std::vector<int> *v) -> object {
        if (!v)
            return object();
        int total = 0;
        for (int x : *v)
            total += x;
        v->push_back(total); // changes a temporary: the caller's list stays as it was
        return object(total);
    });
    def("owned_counters", [](int n) {
        std::vector<std::unique_ptr<counter>> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(i == 1 ? nullptr : std::make_unique<counter>());
            if (out.back())
                out.back()->count = i;
        }
        return out;
    });
    def("size_of_map", [](std::map<std::string, int> const *m) { return m ? m->size() : 0; });
}
