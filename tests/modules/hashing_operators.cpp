// Test module for the class layer's operators and hashing: an expression-template vector whose
// operators return lazy expressions, in-place operators, repr/str/hash from one word, and the
// hashing rule for classes that bind __eq__.
#include <quorl/python.hpp>

#include <cstddef>
#include <functional>
#include <ostream>
#include <utility>

namespace py = quorl::python;

namespace {

struct vec;

// A lazily evaluated element-wise operation: evaluates into a vec on conversion only.
template <class Op, class L, class R> struct expression {
    L const &l;
    R const &r;
    double at(std::size_t i) const { return Op()(l.at(i), r.at(i)); }
    operator vec() const; // NOLINT: expression templates convert implicitly
};

// A scaled vector, another expression type.
template <class V> struct scaled {
    V const &v;
    double factor;
    double at(std::size_t i) const { return v.at(i) * factor; }
    operator vec() const; // NOLINT
};

struct vec {
    double x = 0, y = 0;
    vec() = default;
    vec(double x, double y) : x(x), y(y) {}
    double at(std::size_t i) const { return i == 0 ? x : y; }
    template <class E> vec &operator+=(E const &e) {
        double const nx = x + e.at(0), ny = y + e.at(1);
        x = nx, y = ny;
        return *this;
    }
    vec &operator*=(double f) {
        x *= f, y *= f;
        return *this;
    }
    bool operator==(vec const &o) const { return x == o.x && y == o.y; }
};

template <class Op, class L, class R> expression<Op, L, R>::operator vec() const {
    return vec(at(0), at(1));
}
template <class V> scaled<V>::operator vec() const {
    return vec(at(0), at(1));
}

expression<std::plus<double>, vec, vec> operator+(vec const &a, vec const &b) {
    return {a, b};
}
expression<std::minus<double>, vec, vec> operator-(vec const &a, vec const &b) {
    return {a, b};
}
scaled<vec> operator*(vec const &v, double f) {
    return {v, f};
}
scaled<vec> operator*(double f, vec const &v) {
    return {v, f};
}
scaled<vec> operator-(vec const &v) {
    return {v, -1.0};
}
std::ostream &operator<<(std::ostream &out, vec const &v) {
    return out << "vec(" << v.x << ", " << v.y << ")";
}

// A value type with std::hash, ==, and text.
struct key {
    int id;
    explicit key(int id) : id(id) {}
    bool operator==(key const &o) const { return id == o.id; }
    bool operator!=(key const &o) const { return id != o.id; }
};
std::ostream &operator<<(std::ostream &out, key const &k) {
    return out << "key #" << k.id;
}

// Equality only: Python's rule makes it unhashable.
struct plain_equal {
    int v = 0;
    bool operator==(plain_equal const &o) const { return v == o.v; }
};

struct hash_first {
    int v = 0;
    bool operator==(hash_first const &o) const { return v == o.v; }
};

// Bitwise in-place operators that return something other than the object.
struct bits {
    unsigned v = 0;
    explicit bits(unsigned v) : v(v) {}
    bits operator|(bits const &o) const { return bits(v | o.v); }
    void operator|=(bits const &o) { v |= o.v; }
    bits operator&(unsigned m) const { return bits(v & m); }
    bits &operator&=(unsigned m) {
        v &= m;
        return *this;
    }
};

} // namespace

template <> struct std::hash<key> {
    std::size_t operator()(key const &k) const noexcept { return std::hash<int>()(k.id * 7); }
};

QUORL_PYTHON_MODULE(hashing_operators) {
    using namespace py;
    class_<vec>("vec", init<double, double>())
        .def_readonly("x", &vec::x)
        .def_readonly("y", &vec::y)
        .def(self + self)
        .def(self - self)
        .def(self * other<double>())
        .def(other<double>() * self)
        .def(-self)
        .def(self == self)
        .def(repr(self));

    class_<key>("key", init<int>())
        .def(self == self)
        .def(self != self)
        .def(hash(self))
        .def(str(self))
        .def_readonly("id", &key::id);

    class_<plain_equal>("plain_equal").def(self == self);

    // __hash__ bound before __eq__ stays.
    class_<hash_first>("hash_first")
        .def("__hash__", [](hash_first const &p) { return p.v + 100; })
        .def(self == self);

    class_<bits>("bits", init<unsigned>())
        .def_readonly("v", &bits::v)
        .def(self | self)
        .def(self &= other<unsigned>());
}
