// Test module for classes of unusual shapes: aggregates built by brace initialisation, union
// members, a class whose implementation (and destructor) is defined only after the bindings,
// and a bound vector of move-only items.
#include <quorl/python.hpp>

#include <memory>
#include <string>
#include <vector>

namespace py = quorl::python;

namespace {

struct aggregate {
    int count;
    double weight;
    std::string name;
};

struct tagged_value {
    int tag;
    union {
        int as_int;
        float as_float;
    };
    union raw_bits {
        unsigned u;
        float f;
    } bits;
};

// The implementation is incomplete here, as in a header that hides it.
class pimpl_widget {
public:
    explicit pimpl_widget(int size);
    ~pimpl_widget();
    pimpl_widget(pimpl_widget const &) = delete;
    pimpl_widget &operator=(pimpl_widget const &) = delete;
    int size() const;

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
};

int widgets_alive = 0;

struct move_only {
    explicit move_only(int v) : value(v) {}
    move_only(move_only &&) = default;
    move_only &operator=(move_only &&) = default;
    move_only(move_only const &) = delete;
    int value;
};

} // namespace

QUORL_PYTHON_MODULE(classes_layouts) {
    using namespace py;
    class_<aggregate>("aggregate", init<int, double, std::string>())
        .def(init<int>())
        .def_readwrite("count", &aggregate::count)
        .def_readwrite("weight", &aggregate::weight)
        .def_readwrite("name", &aggregate::name);

    class_<tagged_value>("tagged_value")
        .def_readwrite("tag", &tagged_value::tag)
        .def_readwrite("as_int", &tagged_value::as_int) // members of an anonymous union
        .def_readonly("as_float", &tagged_value::as_float)
        .add_property(
            "float_value", [](tagged_value const &v) { return v.as_float; },
            [](tagged_value &v, float f) { v.as_float = f; })
        .def_readwrite("bits", &tagged_value::bits);
    class_<tagged_value::raw_bits>("raw_bits")
        .def_readwrite("u", &tagged_value::raw_bits::u)
        .def_readwrite("f", &tagged_value::raw_bits::f);
    def("float_bits", [](float f) {
        tagged_value::raw_bits b;
        b.f = f;
        return b.u;
    });

    class_<pimpl_widget, noncopyable>("pimpl_widget", init<int>())
        .def("size", &pimpl_widget::size);
    def("widgets_alive", [] { return widgets_alive; });
    def("make_widget", [](int n) { return std::make_unique<pimpl_widget>(n); });

    class_<move_only, noncopyable>("move_only", init<int>())
        .def_readonly("value", &move_only::value);
    class_<std::vector<move_only>>("move_only_vector")
        .def("__len__", [](std::vector<move_only> const &v) { return v.size(); })
        .def("add", [](std::vector<move_only> &v, int x) { v.emplace_back(x); })
        .def("value_at", [](std::vector<move_only> const &v, std::size_t i) {
            return i < v.size() ? v[i].value : -1;
        });
}

// The implementation, after every use of the class in the bindings above.
struct pimpl_widget::impl {
    explicit impl(int n) : cells(static_cast<std::size_t>(n)) { ++widgets_alive; }
    ~impl() { --widgets_alive; }
    std::vector<int> cells;
};

pimpl_widget::pimpl_widget(int size) : m_impl(std::make_unique<impl>(size)) {}
pimpl_widget::~pimpl_widget() = default;
int pimpl_widget::size() const {
    return static_cast<int>(m_impl->cells.size());
}
