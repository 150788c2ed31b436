// The C++ side of the standard-library conversion benchmark (with enumerations and exceptions),
// shared by both bindings.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace stl_bench {

// n must not be negative, since the cast would turn it into a huge size. Every element is 1.5, so
// four of them sum to 6.
inline std::vector<double> make_vector(int n) {
    return std::vector<double>(static_cast<std::size_t>(n), 1.5);
}
inline double sum_vector(std::vector<double> const &v) {
    double t = 0;
    for (double x : v)
        t += x;
    return t;
}
// The keys are distinct, so the map has n entries, ordered as text: "key10" comes before "key2".
inline std::map<std::string, int> make_map(int n) {
    std::map<std::string, int> m;
    for (int i = 0; i < n; ++i)
        m.emplace("key" + std::to_string(i), i);
    return m;
}
// Does almost no work itself, so a bound call mostly measures the conversion of the argument.
inline std::size_t map_size(std::map<std::string, int> const &m) {
    return m.size();
}
// Calls f with 0 to n - 1; an identity callback with n = 4 gives 6. The sum is wider than int to
// leave room for many results.
inline long long call_back(std::function<int(int)> const &f, int n) {
    long long t = 0;
    for (int i = 0; i < n; ++i)
        t += f(i);
    return t;
}

inline std::function<int(int)> round_trip(std::function<int(int)> f) {
    return f;
}

enum class colour { red = 1, green = 2, blue = 3 };
inline int colour_number(colour c) {
    return static_cast<int>(c);
}
inline colour colour_of(int n) {
    return static_cast<colour>(n);
}

// Bound as a Python exception class of its own.
struct custom_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
inline void throw_custom() {
    throw custom_error("custom");
}

} // namespace stl_bench
