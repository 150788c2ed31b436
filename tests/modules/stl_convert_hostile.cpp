// Test module for standard-library conversions fed hostile input: durations at the edges of
// their types.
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

using days = std::chrono::duration<int, std::ratio<86400>>;

} // namespace

QUORL_PYTHON_MODULE(stl_convert_hostile) {
    using namespace py;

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
