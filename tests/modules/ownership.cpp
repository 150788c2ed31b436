// Test module for ownership across the boundary: std::unique_ptr results and parameters, with
// construction and destruction counts.
#include <quorl/python.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

// Both Base constructors count here, copies included, so constructed minus destroyed is the number
// of live Base objects, Derived ones among them.
int constructed = 0;
int destroyed = 0;

struct Base {
    explicit Base(int v) : value(v) { ++constructed; }
    // Written out so that copies are counted. Declaring it also suppresses the implicit move
    // constructor, so moving a Base counts as a copy.
    Base(Base const &other) : value(other.value) { ++constructed; }
    // Virtual, so a std::unique_ptr<Base> can delete a Derived, which adds one to destroyed.
    virtual ~Base() { ++destroyed; }
    virtual std::string kind() const { return "base"; }
    int value;
};

struct Derived : Base {
    explicit Derived(int v) : Base(v) {}
    std::string kind() const override { return "derived"; }
};

// Holds one object between calls: keep replaces it, destroying the previous one, and drop_kept
// empties it.
std::unique_ptr<Base> kept;

// A base without a virtual destructor: a std::unique_ptr to it cannot delete a derived object.
struct Plain {
    int value = 3;
};
struct PlainDerived : Plain {};

struct Valued {
    int value = 4;
};

// Has static storage and must never be deleted, hence reference_existing_object where it is
// returned.
Valued global_valued;

} // namespace

QUORL_PYTHON_MODULE(ownership) {
    using namespace py;
    class_<Base, std::unique_ptr<Base>>("Base", init<int>())
        .def_readwrite("value", &Base::value)
        .def("kind", &Base::kind);
    class_<Derived, bases<Base>, std::unique_ptr<Derived>>("Derived", init<int>());

    def("counts", [] { return py::make_tuple(constructed, destroyed); });
    def("make_base", [](int v) { return std::make_unique<Base>(v); });
    // The trailing return type is needed: without it the lambda would return
    // std::unique_ptr<Derived>, and the derived object would not arrive as a Base.
    def("make_derived_as_base",
        [](int v) -> std::unique_ptr<Base> { return std::make_unique<Derived>(v); });
    // An empty pointer as a result, as opposed to a pointer to an object.
    def("make_null", [] { return std::unique_ptr<Base>(); });
    // Takes ownership: the object dies here unless kept.
    def("consume", [](std::unique_ptr<Base> p) { return p ? p->value : -1; });
    def("keep", [](std::unique_ptr<Base> p) { kept = std::move(p); });
    // Returns -1 when nothing is kept.
    def("kept_value", [] { return kept ? kept->value : -1; });
    def("drop_kept", [] { kept.reset(); });
    def("value_of", [](Base const &b) { return b.value; });
    def("owns", &owns_cpp_object);
    // Each parameter takes over its own object, so one instance passed twice would need two
    // owners.
    def("consume_two",
        [](std::unique_ptr<Base> a, std::unique_ptr<Base> b) { return a->value + b->value; });

    class_<Plain, std::unique_ptr<Plain>>("Plain").def_readonly("value", &Plain::value);
    class_<PlainDerived, bases<Plain>, std::unique_ptr<PlainDerived>>("PlainDerived");
    def("consume_plain", [](std::unique_ptr<Plain> p) { return p ? p->value : -1; });
    // Registered without a std::unique_ptr holder, unlike Base and Plain, so consume_valued asks
    // for ownership of an object held differently.
    class_<Valued>("Valued").def_readonly("value", &Valued::value);
    def("consume_valued", [](std::unique_ptr<Valued> p) { return p ? p->value : -1; });
    def(
        "global_valued", [] { return &global_valued; },
        return_value_policy<reference_existing_object>());
}
