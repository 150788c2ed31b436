// Test module for standard-library conversions fed hostile input: sources that change while they
// convert, views that must outlive their temporary sources, writes through char parameters,
// objects taken over twice, durations at the edges of their types.
#include <quorl/python.hpp>
#include <quorl/python/numbers.hpp>
#include <quorl/python/stl.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace py = quorl::python;

namespace {

template <class T> T identity(T x) {
    return x;
}

// The text of views and view containers, copied while the call runs.
std::string text(std::string const &s) {
    return s;
}
std::string text(std::string_view s) {
    return std::string(s);
}
std::string text(char const *s) {
    return s ? std::string(s) : std::string("<null>");
}
std::string text(int x) {
    return std::to_string(x);
}
template <class A, class B> std::string text(std::pair<A, B> const &p);
template <class C> auto text(C const &c) -> decltype(c.begin(), std::string());
template <class T> std::string text(std::optional<T> const &o);
template <class... A> std::string text(std::variant<A...> const &v);

template <class A, class B> std::string text(std::pair<A, B> const &p) {
    return "(" + text(p.first) + ", " + text(p.second) + ")";
}
template <class C> auto text(C const &c) -> decltype(c.begin(), std::string()) {
    std::string out = "[";
    for (auto const &x : c)
        out += (out.size() > 1 ? ", " : "") + text(x);
    return out + "]";
}
template <class T> std::string text(std::optional<T> const &o) {
    return o ? text(*o) : std::string("None");
}
template <class... A> std::string text(std::variant<A...> const &v) {
    return std::visit([](auto const &x) { return text(x); }, v);
}
template <class T> std::string text_of(T const &x) {
    return text(x);
}

struct Widget {
    explicit Widget(int v) : value(v) {}
    int value;
};

using days = std::chrono::duration<int, std::ratio<86400>>;

} // namespace

QUORL_PYTHON_MODULE(stl_convert_hostile) {
    using namespace py;
    // Items whose conversion runs Python code: objects with __index__.
    def("enable_number_protocol", &py::enable_number_protocol);

    // Writes through char parameters.
    def("set_z_ref", [](char &c) { c = 'z'; });
    def("set_z_ptr", [](char *c) {
        if (c)
            *c = 'z';
    });
    def("set_z_array", [](char c[]) {
        if (c)
            c[0] = 'z';
    });
    def("read_cstr", [](char const *s) { return text(s); });
    def("read_char", [](char c) { return std::string(1, c); });

    // Sequences whose source changes while they convert.
    def("array3", &identity<std::array<int, 3>>);
    def("array_of_vectors", &identity<std::array<std::vector<int>, 3>>);
    def("vector_int", &identity<std::vector<int>>);
    def("deque_int", &identity<std::deque<int>>);
    def("list_int", &identity<std::list<int>>);
    def("set_int", &identity<std::set<int>>);
    def("vector_vector", &identity<std::vector<std::vector<int>>>);
    def("pair_int_int", &identity<std::pair<int, int>>);
    def("map_str_int", &identity<std::map<std::string, int>>);
    def("map_str_vector", &identity<std::map<std::string, std::vector<int>>>);
    def("tuple_vectors", &identity<std::tuple<std::vector<int>, std::vector<int>>>);

    // Views: the text must stay valid for the whole call, however the views are nested.
    def("views", &text_of<std::vector<std::string_view>>);
    def("view_array", &text_of<std::array<std::string_view, 2>>);
    def("view_set", &text_of<std::set<std::string_view>>);
    def("nested_views", &text_of<std::vector<std::vector<std::string_view>>>);
    def("optional_views", &text_of<std::optional<std::vector<std::string_view>>>);
    def("variant_or_views", &text_of<std::variant<int, std::vector<std::string_view>>>);
    def("view_pairs", &text_of<std::vector<std::pair<std::string_view, int>>>);
    def("view_and_int", &text_of<std::pair<std::string_view, int>>);
    def("view_map", &text_of<std::map<std::string_view, int>>);
    def("view_map_of_views", &text_of<std::map<std::string, std::vector<std::string_view>>>);
    def("cstrings", &text_of<std::vector<char const *>>);

    // Objects taken over by unique_ptr parameters.
    class_<Widget, std::unique_ptr<Widget>>("Widget", init<int>())
        .def_readonly("value", &Widget::value);
    def("consume", [](std::unique_ptr<Widget> w) { return w ? w->value : -1; });
    def("consume_two", [](std::unique_ptr<Widget> a, std::unique_ptr<Widget> b) {
        return (a ? a->value : -1) * 100 + (b ? b->value : -1);
    });
    def("consume_with_list", [](std::unique_ptr<Widget> w, std::vector<int> const &xs) {
        return (w ? w->value : -1) + static_cast<int>(xs.size());
    });
    def("consume_with_list", [](std::vector<int> const &xs, std::unique_ptr<Widget> w) {
        return (w ? w->value : -1) + static_cast<int>(xs.size());
    });

    // Existing objects whose instance a list item's conversion empties: by the runtime's table
    // (plain functions) and by the typed path (a lambda that holds a string).
    def("widget_with_list", [](Widget const &w, std::vector<int> const &xs) {
        return w.value + static_cast<int>(xs.size());
    });
    def("list_with_widget", [](std::vector<int> const &xs, Widget &w) {
        return w.value + static_cast<int>(xs.size());
    });
    def("widget_pointer_with_list", [](Widget const *w, std::vector<int> const &xs) {
        return (w ? w->value : -1) + static_cast<int>(xs.size());
    });
    def("widget_with_list_typed",
        [tag = std::string("typed")](Widget const &w, std::vector<int> const &xs) {
            return w.value + static_cast<int>(xs.size() + tag.size() - 5);
        });

    // Alternatives that are containers, fed iterables read once.
    def("variant_vectors", &text_of<std::variant<std::vector<int>, std::vector<std::string>>>);
    def("variant_maps",
        &text_of<std::variant<std::map<std::string, int>, std::map<std::string, std::string>>>);
    def("variant_views", &text_of<std::variant<std::vector<int>, std::vector<std::string_view>>>);
    struct Joined {
        explicit Joined(std::vector<std::string_view> const &v) : text(text_of(v)) {}
        std::string text;
    };
    class_<Joined>("Joined", init<std::vector<std::string_view> const &>())
        .def_readonly("text", &Joined::text);

    // Refusal reasons: an overload that takes anything lets a refused list convert after all.
    def("takes_ints_or_anything", [](py::object const &) { return 2; });
    def("takes_ints_or_anything", [](std::vector<int> const &) { return 1; }); // tried first
    def("takes_int", [](int x) { return x; });

    // Durations at the edges of their types.
    def("seconds_count", [](std::chrono::seconds d) { return static_cast<long long>(d.count()); });
    def("ns_count", [](std::chrono::nanoseconds d) { return static_cast<long long>(d.count()); });
    def("us_count", [](std::chrono::microseconds d) { return static_cast<long long>(d.count()); });
    def("days_count", [](days d) { return d.count(); });
    def("unsigned_seconds_count", [](std::chrono::duration<unsigned> d) { return d.count(); });
    def("float_seconds_count", [](std::chrono::duration<double> d) { return d.count(); });
    def("seconds_from", [](long long n) { return std::chrono::seconds(n); });
    def("us_from", [](long long n) { return std::chrono::microseconds(n); });
    def("ns_from", [](long long n) { return std::chrono::nanoseconds(n); });
    def("days_from", [](int n) { return days(n); });
    def("float_seconds_from", [](double s) { return std::chrono::duration<double>(s); });
    def("float_days_from",
        [](double s) { return std::chrono::duration<double, days::period>(s); });
}
