// Test module for conversions fed hostile input: writes through char parameters, durations at
// the edges of their types.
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

using days = std::chrono::duration<int, std::ratio<86400>>;

} // namespace

QUORL_PYTHON_MODULE(stl_convert_hostile) {
    using namespace py;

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
