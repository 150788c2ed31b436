// The C++ functions every benchmark module binds: the same code behind each binding.
#pragma once

#include <list>
#include <string>

namespace bench {

inline void f0() {}
inline int add(int a, int b) {
    return a + b;
}
inline double scale(double x) {
    return 1.5 * x;
}
inline int kw(int a, int b = 2, int c = 3) {
    return 100 * a + 10 * b + c;
}
inline std::string concat(std::string const &s) {
    return s + s;
}

// An overload set in which only the last overload tried accepts an int.
inline int over_int(int x) {
    return x + 1;
}
inline int over_str(std::string const &s) {
    return static_cast<int>(s.size());
}
inline int over_wstr(std::wstring const &s) {
    return static_cast<int>(s.size());
}
inline int over_cstr(char const *s) {
    return s ? 1 : 0;
}
inline int over_pair(int a, int b) {
    return a - b;
}

} // namespace bench
