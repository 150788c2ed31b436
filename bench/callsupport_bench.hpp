// The C++ side of the call-support benchmark, shared by every binding: a virtual function called
// from a C++ loop, a container iterated from Python, and a Python list walked from C++.
#pragma once

#include <vector>

namespace callsupport_bench {

struct base {
    virtual ~base() = default;
    virtual int value(int x) const { return x; }
};

// n calls of the virtual from C++: through a Python override or the C++ default.
inline long call_many(base const &b, int n) {
    long total = 0;
    for (int i = 0; i < n; ++i)
        total += b.value(i);
    return total;
}

struct bag {
    explicit bag(int n) : items(static_cast<std::size_t>(n), 1) {}
    std::vector<int> items;
    std::vector<int>::iterator begin() { return items.begin(); }
    std::vector<int>::iterator end() { return items.end(); }
};

} // namespace callsupport_bench
