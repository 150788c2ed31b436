// The scaling rows of the instructions-per-call benchmark, bound with this library: an int
// overload tried after N-1 that cannot take an int, calls passing 1, 4 or 8 arguments by keyword,
// and a base-class method and a base-class parameter reached from classes 0, 1, 4 and 8 levels
// down.
#include <quorl/python.hpp>

#include <string>

namespace {

int text_overload(std::string const &s) {
    return static_cast<int>(s.size());
}
int int_overload(int x) {
    return x;
}

int kw1(int a) {
    return a;
}
int kw4(int a, int b, int c, int d) {
    return a + b + c + d;
}
int kw8(int a, int b, int c, int d, int e, int f, int g, int h) {
    return a + b + c + d + e + f + g + h;
}

template <int N> struct level : level<N - 1> {};
template <> struct level<0> {
    int value = 1;
    int base_method() const { return value; }
};

int take(level<0> const &o) {
    return o.value;
}

// Binds the int overload first and the others after it: overloads are tried newest first, so
// the int overload is the last one tried.
template <int N> void overloads(char const *name) {
    using namespace quorl::python;
    def(name, &int_overload);
    for (int i = 1; i < N; ++i)
        def(name, &text_overload);
}

template <int N> void levels() {
    using namespace quorl::python;
    if constexpr (N == 0) {
        class_<level<0>>("level0").def("base_method", &level<0>::base_method);
    } else {
        levels<N - 1>();
        class_<level<N>, bases<level<N - 1>>>(("level" + std::to_string(N)).c_str());
    }
}

} // namespace

QUORL_PYTHON_MODULE(sc_ours) {
    using namespace quorl::python;
    overloads<1>("ov1");
    overloads<5>("ov5");
    overloads<20>("ov20");
    overloads<50>("ov50");
    def("kw1", &kw1, arg("a"));
    def("kw4", &kw4, (arg("a"), arg("b"), arg("c"), arg("d")));
    def("kw8", &kw8,
        (arg("a"), arg("b"), arg("c"), arg("d"), arg("e"), arg("f"), arg("g"), arg("h")));
    levels<8>();
    def("take", &take);
}
