// Test module for conversions fed hostile input: writes through char parameters, objects taken
// over twice, durations at the edges of their types.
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

std::string text(char const *s) {
    return s ? std::string(s) : std::string("<null>");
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
