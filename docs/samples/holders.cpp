// Holders: how a Python object owns its C++ object, and std::shared_ptr / std::unique_ptr
// parameters and results.
#include <quorl/python.hpp>

#include <memory>
#include <string>

// Document is held by shared_ptr, so Python and a Library can own one together, while Token is
// held by unique_ptr and moves from issue to its caller and on into redeem.
struct Document {
    std::string title;
    explicit Document(std::string t) : title(std::move(t)) {}
};

struct Library {
    std::shared_ptr<Document> kept;
    // Taking the pointer by value and moving it adds one owner; a document kept earlier loses this
    // one.
    void keep(std::shared_ptr<Document> d) { kept = std::move(d); }
    // Empty until keep has been called.
    std::shared_ptr<Document> get() const { return kept; }
};

struct Token {
    int value;
    explicit Token(int v) : value(v) {}
};

std::unique_ptr<Token> issue(int v) {
    return std::make_unique<Token>(v);
}
// The parameter owns the token, which is destroyed once its value has been read.
int redeem(std::unique_ptr<Token> t) {
    return t->value;
}

QUORL_PYTHON_MODULE(holders) {
    using namespace quorl::python;
    class_<Document, std::shared_ptr<Document>>("Document", init<std::string>())
        .def_readonly("title", &Document::title);
    class_<Library>("Library").def("keep", &Library::keep).def("get", &Library::get);
    class_<Token, std::unique_ptr<Token>>("Token", init<int>())
        .def_readonly("value", &Token::value);
    def("issue", &issue);
    def("redeem", &redeem);
}
