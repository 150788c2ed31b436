// Test module for non-const references to value-converted types: a temporary for the call when
// the argument holds no such C++ object, the object itself when it does (a bound container).
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>
#include <quorl/python/stl_bind.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

struct widget {
    int id = 1;
};

struct bound_list {
    std::vector<double> items;
};

} // namespace

QUORL_PYTHON_MODULE(reference_parameters) {
    using namespace py;
    class_<widget, std::shared_ptr<widget>>("widget").def_readwrite("id", &widget::id);
    bind_vector<std::vector<double>>("DoubleVector");

    def("append_text", [](std::string &s) {
        s += "!";
        return s;
    });
    def("push", [](std::vector<int> &v) {
        v.push_back(7);
        return v.size();
    });
    def("push_double", [](std::vector<double> &v) {
        v.push_back(1.5);
        return v.size();
    });
    def("count_keys", [](std::map<std::string, int> &m) {
        m["extra"] = 1;
        return m.size();
    });
    def("call_twice", [](std::function<int(int)> &f) {
        int const once = f(1);
        f = nullptr; // the caller's callable is unaffected
        return once;
    });
    def("use_count", [](std::shared_ptr<widget> &p) { return p ? p->id : -1; });
    def("increment", [](int &i) { return ++i; });
    def("scale", [](double &d) { return d *= 2; });
}
