// Test module for inheritance: Python bases, subobject addresses under multiple inheritance,
// polymorphic objects found as their most-derived class, and casts added late.
// needs: stubs
#include <quorl/python.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

struct base_a {
    virtual ~base_a() = default;
    virtual std::string name() const { return "base_a"; }
    int a = 1;
};
struct base_b {
    virtual ~base_b() = default;
    int b = 2;
};
struct derived : base_a, base_b {
    std::string name() const override { return "derived"; }
    int d = 3;
};
// Derived from base_a, but never exposed: seen from Python as a base_a.
struct hidden : base_a {
    std::string name() const override { return "hidden"; }
};

std::uintptr_t address(void const *p) {
    return reinterpret_cast<std::uintptr_t>(p);
}
std::uintptr_t as_a(base_a const &x) {
    return address(&x);
}
std::uintptr_t as_b(base_b const &x) {
    return address(&x);
}
std::uintptr_t as_derived(derived const &x) {
    return address(&x);
}
// The addresses C++ itself computes for the subobjects of a derived.
std::uintptr_t a_part(derived const &x) {
    return address(static_cast<base_a const *>(&x));
}
std::uintptr_t b_part(derived const &x) {
    return address(static_cast<base_b const *>(&x));
}
std::string name_of(base_a const &x) {
    return x.name();
}
int b_value(base_b const &x) {
    return x.b;
}

std::shared_ptr<base_a> make_derived_as_a() {
    return std::make_shared<derived>();
}
std::shared_ptr<base_a> make_hidden_as_a() {
    return std::make_shared<hidden>();
}
std::shared_ptr<base_a> make_plain_a() {
    return std::make_shared<base_a>();
}
derived the_derived;

// An abstract base exposed without a constructor, and a concrete class derived from it.
struct abstract_shape {
    virtual ~abstract_shape() = default;
    virtual int corners() const = 0;
};
struct square : abstract_shape {
    int corners() const override { return 4; }
};
int corners_of(abstract_shape const &s) {
    return s.corners();
}
std::shared_ptr<abstract_shape> make_square() {
    return std::make_shared<square>();
}

// A non-polymorphic chain.
struct n1 {
    int v = 1;
};
struct n2 : n1 {
    int w = 2;
};
struct n3 : n2 {
    int x = 3;
};
int n1_value(n1 const &x) {
    return x.v;
}
int n2_value(n2 const &x) {
    return x.w;
}

// Exposed without declaring its base; the cast is registered later, on request.
struct late : n1 {
    int extra = 9;
};

} // namespace

QUORL_PYTHON_MODULE(classes_inheritance) {
    using namespace py;

    class_<base_a>("base_a").def("name", &base_a::name).def_readwrite("a", &base_a::a);
    class_<base_b>("base_b").def_readwrite("b", &base_b::b);
    class_<derived, bases<base_a, base_b>>("derived").def_readwrite("d", &derived::d);

    def("as_a", &as_a);
    def("as_b", &as_b);
    def("as_derived", &as_derived);
    def("a_part", &a_part);
    def("b_part", &b_part);
    def("name_of", &name_of);
    def("b_value", &b_value);
    def("make_derived_as_a", &make_derived_as_a);
    def("make_hidden_as_a", &make_hidden_as_a);
    def("make_plain_a", &make_plain_a);
    // A derived reached through a base_a pointer that C++ owns.
    def("the_derived_as_a", [] {
        base_a *p = &the_derived;
        return object(handle<>(objects::make_pointer_instance(p)));
    });

    class_<abstract_shape, noncopyable>("abstract_shape", no_init)
        .def("corners", &abstract_shape::corners);
    class_<square, bases<abstract_shape>>("square");
    def("corners_of", &corners_of);
    def("make_square", &make_square);

    class_<n1>("n1");
    class_<n2, bases<n1>>("n2");
    class_<n3, bases<n2>>("n3");
    def("n1_value", &n1_value);
    def("n2_value", &n2_value);

    class_<late>("late");
    def("register_late_cast", [] {
        objects::add_cast(type_id<late>(), type_id<n1>(), &objects::upcast<late, n1>, false);
    });
}
