// Test module for object identity: pointer and reference results that return the instance Python
// already has, and class-typed data members handed out as references into their owner.
// Not built for 2.7 yet, which none of its tests serve.
// needs: python3
#include <quorl/python.hpp>

#include <memory>
#include <string>

namespace py = quorl::python;

namespace {

struct Vec {
    double x = 0, y = 0;
};

struct Node {
    // Not owned: set_parent stores only an address, so the caller must keep the parent alive while
    // a child points to it. Null means no parent, and get_parent passes that on.
    Node *parent = nullptr;
    Vec pos;
    // The const member also removes Node's assignment operator, though a Node can still be
    // copy-constructed.
    Vec const fixed{};
    std::string label = "node";
    Node *self_ref() { return this; }
    Node &self_lref() { return *this; }
    Node *get_parent() const { return parent; }
    void set_parent(Node &p) { parent = &p; }
};

// Polymorphic multiple and virtual inheritance: every base subobject seen from the most-derived.
struct Left {
    // A virtual function makes the class polymorphic, so the whole object around a Left * can be
    // found at run time.
    virtual ~Left() = default;
    int left = 1;
};
struct Right {
    virtual ~Right() = default;
    int right = 2;
};
// The two bases occupy separate storage, so at least one of the Left * and Right * into a Both
// differs in address from the Both *. Comparing raw addresses is therefore not enough to recognise
// the object.
struct Both : Left, Right {};
Left *as_left(Both &b) {
    return &b;
}
Right *as_right(Both &b) {
    return &b;
}

struct Top {
    virtual ~Top() = default;
    int top = 0;
};
// Virtual inheritance here and in SideB gives a Diamond one shared Top. A Top * cannot be
// static_cast down to Diamond; that takes a dynamic_cast.
struct SideA : virtual Top {};
struct SideB : virtual Top {};
struct Diamond : SideA, SideB {};
Top *as_top(Diamond &d) {
    return &d;
}
SideB *as_side_b(Diamond &d) {
    return &d;
}

// Made in C++, seen from Python as its most-derived exposed class.
Both kept_both;
// Points into the same static object as kept_as_both, but at its Right part. The object lasts for
// the whole process, so neither pointer dangles while Python runs.
Right *kept_right() {
    return &kept_both;
}
Both *kept_as_both() {
    return &kept_both;
}

struct Shape {
    virtual ~Shape() = default;
};
struct Circle : Shape {};
// The static type of the result is Shape while the object is a Circle. Shape's virtual destructor
// is what lets the std::unique_ptr<Shape> delete it correctly.
std::unique_ptr<Shape> make_circle() {
    return std::make_unique<Circle>();
}
Shape &same_shape(Shape &s) {
    return s;
}

// C++ hands its own objects to Python overrides.
struct Visitor {
    virtual ~Visitor() = default;
    virtual void visit(Node &) {}
    virtual void visit_pointer(Node *) {}
    virtual void inspect(Vec const &) {}
};
// Each method looks up a Python override by name and calls it with the C++ object. If there is
// none it simply returns, which matches the empty bodies in Visitor.
struct VisitorOverrides : Visitor, py::wrapper<Visitor> {
    void visit(Node &n) override {
        if (py::override f = get_override("visit"))
            f(n);
    }
    void visit_pointer(Node *n) override {
        if (py::override f = get_override("visit_pointer"))
            f(n);
    }
    void inspect(Vec const &v) override {
        if (py::override f = get_override("inspect"))
            f(v);
    }
};
void run_visit(Visitor &v, Node &n) {
    v.visit(n);
}
void run_visit_pointer(Visitor &v, Node &n) {
    v.visit_pointer(&n);
}
// Hands over the member itself, then reads x back: the result tells whether a write by the
// override reached n.pos or only a copy.
double run_inspect(Visitor &v, Node &n) {
    v.inspect(n.pos);
    return n.pos.x;
}

} // namespace

QUORL_PYTHON_MODULE(object_identity) {
    using namespace py;
    class_<Vec>("Vec").def_readwrite("x", &Vec::x).def_readwrite("y", &Vec::y);
    // pos is exposed under three names. pos and pos_property leave the policy to the library,
    // while pos_copy asks for return_by_value, so changes to what it returns do not reach the
    // node.
    class_<Node>("Node")
        .def("self_ref", &Node::self_ref, return_value_policy<reference_existing_object>())
        .def("self_lref", &Node::self_lref, return_internal_reference<>())
        .def("parent", &Node::get_parent, return_value_policy<reference_existing_object>())
        .def("set_parent", &Node::set_parent)
        .def_readwrite("pos", &Node::pos)
        .def_readonly("fixed", &Node::fixed)
        .add_property("pos_property", &Node::pos)
        .def_readwrite("label", &Node::label)
        .def_readwrite("pos_copy", &Node::pos, return_value_policy<return_by_value>());
    class_<Left>("Left").def_readwrite("left", &Left::left);
    class_<Right>("Right").def_readwrite("right", &Right::right);
    class_<Both, bases<Left, Right>>("Both");
    // The result points into the argument, so the policy has to keep that argument alive as long
    // as the result.
    def("as_left", &as_left, return_internal_reference<>());
    def("as_right", &as_right, return_internal_reference<>());
    // kept_both has static storage, so Python must refer to it without taking ownership.
    def("kept_right", &kept_right, return_value_policy<reference_existing_object>());
    def("kept_as_both", &kept_as_both, return_value_policy<reference_existing_object>());
    class_<Top>("Top");
    class_<SideA, bases<Top>>("SideA");
    class_<SideB, bases<Top>>("SideB");
    class_<Diamond, bases<SideA, SideB>>("Diamond");
    def("as_top", &as_top, return_internal_reference<>());
    def("as_side_b", &as_side_b, return_internal_reference<>());
    // no_init stops Python from constructing shapes; they come from make_circle, which passes
    // ownership in a std::unique_ptr.
    class_<Shape, std::unique_ptr<Shape>, noncopyable>("Shape", no_init);
    class_<Circle, bases<Shape>, std::unique_ptr<Circle>, noncopyable>("Circle", no_init);
    def("make_circle", &make_circle);
    def("same_shape", &same_shape, return_value_policy<reference_existing_object>());
    // Naming VisitorOverrides here is what routes C++ virtual calls to methods of a Python
    // subclass.
    class_<Visitor, VisitorOverrides, noncopyable>("Visitor");
    def("run_visit", &run_visit);
    def("run_visit_pointer", &run_visit_pointer);
    def("run_inspect", &run_inspect);
}
