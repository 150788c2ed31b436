// Operators: arithmetic, comparisons, in-place forms, str() and hash() from C++ operators.
#include <quorl/python.hpp>

#include <functional>
#include <ostream>

// Money wraps a count of cents, and its C++ operators do the work that the self expressions in the
// module body expose to Python.
struct Money {
    long cents;
    explicit Money(long c) : cents(c) {}
    Money &operator+=(Money const &o) {
        cents += o.cents;
        return *this;
    }
};
// The left operand is a copy, so += changes neither of the caller's values.
Money operator+(Money a, Money const &b) {
    return a += b;
}
Money operator*(Money a, long k) {
    return Money(a.cents * k);
}
// Returns a new value: 250 cents becomes -250.
Money operator-(Money const &a) {
    return Money(-a.cents);
}
bool operator==(Money const &a, Money const &b) {
    return a.cents == b.cents;
}
bool operator<(Money const &a, Money const &b) {
    return a.cents < b.cents;
}
std::ostream &operator<<(std::ostream &os, Money const &m) {
    return os << m.cents << " cents";
}
// Hashes the same field that == compares, so equal amounts hash alike; a field added to one must
// be added to the other.
template <> struct std::hash<Money> {
    std::size_t operator()(Money const &m) const noexcept { return std::hash<long>()(m.cents); }
};

QUORL_PYTHON_MODULE(operators) {
    using namespace quorl::python;
    class_<Money>("Money", init<long>())
        .def(self + self)
        .def(self * other<long>())
        .def(-self)
        .def(self == self)
        .def(self < self)
        .def(str(self))
        .def(hash(self));
}
