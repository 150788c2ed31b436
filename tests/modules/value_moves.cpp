// Test module for values that move: results, operator results and factories moved into their
// instances (a counting type shows the copies), move-only types, T&& parameters and ref-qualified
// member functions.
// Not built for 2.7 yet, which none of its tests serve.
// needs: python3
#include <quorl/python.hpp>

#include <memory>
#include <utility>

namespace py = quorl::python;

namespace {

int copies = 0;
int moves = 0;

struct Counted {
    explicit Counted(int v = 0) : value(v) {}
    Counted(Counted const &other) : value(other.value) { ++copies; }
    Counted(Counted &&other) noexcept : value(other.value) {
        other.value = -1;
        ++moves;
    }
    Counted &operator=(Counted const &other) {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted &operator=(Counted &&other) noexcept {
        value = other.value;
        other.value = -1;
        ++moves;
        return *this;
    }
    int value;
};
Counted operator+(Counted const &a, Counted const &b) {
    return Counted(a.value + b.value);
}
Counted make_counted(int v) {
    return Counted(v);
}
Counted counted_from_sum(int a, int b) {
    return Counted(a + b);
}
// Moves from its argument: the instance passed keeps a moved-from value.
int take_rvalue(Counted &&c) {
    Counted local(std::move(c));
    return local.value;
}
int read_const(Counted const &c) {
    return c.value;
}

// A type that can be moved and never copied.
struct Token {
    explicit Token(int v) : p(new int(v)) {}
    int value() const { return p ? *p : -1; }
    bool valid() const { return p != nullptr; }
    int consume() && {
        Token taken(std::move(*this));
        return taken.value();
    }
    std::unique_ptr<int> p;
};
Token make_token(int v) {
    return Token(v);
}
int take_token(Token t) {
    return t.value();
}

// Ref-qualified members of a base that has no class of its own.
struct Plain {
    int get() & { return v; }
    int get_const() const & { return v; }
    int take() && { return std::exchange(v, 0); }
    int v = 7;
};
struct Exposed : Plain {};

// Untyped pointers cross as capsules.
int handle_target = 42;
void *make_handle() {
    return &handle_target;
}
int read_handle(void const *p) {
    return p ? *static_cast<int const *>(p) : -1;
}

} // namespace

QUORL_PYTHON_MODULE(value_moves) {
    using namespace py;
    def("counts", [] { return make_tuple(copies, moves); });
    def("reset", [] { copies = moves = 0; });
    class_<Counted>("Counted", init<int>())
        .def(init(&counted_from_sum))
        .def_readonly("value", &Counted::value)
        .def(self + self);
    def("make_counted", &make_counted);
    def("take_rvalue", &take_rvalue);
    def("read_const", &read_const);
    class_<Token, noncopyable>("Token", init<int>())
        .def("value", &Token::value)
        .def("valid", &Token::valid)
        .def("consume", &Token::consume);
    def("make_token", &make_token);
    def("take_token", &take_token);
    def("make_handle", &make_handle);
    def("read_handle", &read_handle);
    class_<Exposed>("Exposed")
        .def("get", &Plain::get)
        .def("get_const", &Plain::get_const)
        .def("take", &Plain::take);
}
