// Identity: when a result is the very Python object that was passed in, and when it is a new one.
#include <quorl/python.hpp>

#include <memory>

struct Node {
    int value = 0;
};

struct Tree {
    Node root;
    std::shared_ptr<Node> shared = std::make_shared<Node>();
    Node &root_node() { return root; }
    std::shared_ptr<Node> shared_node() const { return shared; }
    void adopt(std::shared_ptr<Node> n) { shared = std::move(n); }
};

Node &same(Node &n) {
    return n;
}

QUORL_PYTHON_MODULE(identity) {
    using namespace quorl::python;
    class_<Node, std::shared_ptr<Node>>("Node").def_readwrite("value", &Node::value);
    class_<Tree>("Tree")
        .def("root", &Tree::root_node, return_internal_reference<>())
        .def("shared", &Tree::shared_node)
        .def("adopt", &Tree::adopt);
    def("same", &same, return_value_policy<reference_existing_object>());
}
