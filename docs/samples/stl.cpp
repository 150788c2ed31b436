// The standard-library header: containers, optional, variant, function and more by value.
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Each function works on standard containers or wrappers, and the stl.hpp header supplies the
// conversions, so the module body needs only plain def calls.
std::map<std::string, int> word_lengths(std::vector<std::string> const &words) {
    std::map<std::string, int> lengths;
    // A repeated word writes the same key again, so it appears once in the result.
    for (auto const &w : words)
        lengths[w] = static_cast<int>(w.size());
    return lengths;
}

// Stops at the first match: looking for 7 in 4, 7, 7 gives 1.
std::optional<int> find(std::vector<int> const &items, int wanted) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == wanted)
            return static_cast<int>(i);
    return std::nullopt;
}

// Index 0 is the int alternative, so this test depends on the order of the variant's types.
std::string show(std::variant<int, std::string> v) {
    return v.index() == 0 ? "int" : "str";
}

// items is a copy, overwritten in place and returned.
std::vector<int> apply(std::function<int(int)> f, std::vector<int> items) {
    for (auto &x : items)
        x = f(x);
    return items;
}

QUORL_PYTHON_MODULE(stl) {
    using namespace quorl::python;
    def("word_lengths", &word_lengths);
    def("find", &find);
    def("show", &show);
    def("apply", &apply);
}
