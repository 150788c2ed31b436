// Test module for ownership across the boundary: std::unique_ptr results and parameters, with
// construction and destruction counts.
#include <quorl/python.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

// Counts how often Base objects are made and destroyed while std::unique_ptr carries them between
// Python and C++. Derived objects are counted too, through the constructors and destructor of
// Base. kept holds an object between calls: keep fills it, kept_value reads it and drop_kept
// empties it.
int constructed = 0;
int destroyed = 0;

struct Base {
    explicit Base(int v) : value(v) { ++constructed; }
    Base(Base const &other) : value(other.value) { ++constructed; }
    // Virtual so that a Derived from make_derived_as_base is destroyed whole through a pointer to
    // Base.
    virtual ~Base() { ++destroyed; }
    virtual std::string kind() const { return "base"; }
    int value;
};

struct Derived : Base {
    explicit Derived(int v) : Base(v) {}
    std::string kind() const override { return "derived"; }
};

std::unique_ptr<Base> kept;

} // namespace

QUORL_PYTHON_MODULE(ownership) {
    using namespace py;
    class_<Base, std::unique_ptr<Base>>("Base", init<int>())
        .def_readwrite("value", &Base::value)
        .def("kind", &Base::kind);
    class_<Derived, bases<Base>, std::unique_ptr<Derived>>("Derived", init<int>());

    def("counts", [] { return py::make_tuple(constructed, destroyed); });
    def("make_base", [](int v) { return std::make_unique<Base>(v); });
    def("make_derived_as_base",
        [](int v) -> std::unique_ptr<Base> { return std::make_unique<Derived>(v); });
    def("make_null", [] { return std::unique_ptr<Base>(); });
    // Takes ownership: the object dies here unless kept.
    def("consume", [](std::unique_ptr<Base> p) { return p ? p->value : -1; });
    // The move destroys the object held before, so destroyed rises by one when kept was not empty.
    def("keep", [](std::unique_ptr<Base> p) { kept = std::move(p); });
    def("kept_value", [] { return kept ? kept->value : -1; });
    def("drop_kept", [] { kept.reset(); });
    def("value_of", [](Base const &b) { return b.value; });
}
