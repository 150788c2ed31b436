// Test module for system-clock time points and times of day: round trips in several tick
// sizes, the range of each type and of datetime, and the UTC rule for naive and aware datetimes.
#include <quorl/python.hpp>
#include <quorl/python/stl.hpp>

#include <chrono>
#include <cstdint>

namespace py = quorl::python;

namespace {

using std::chrono::system_clock;
template <class D> using time_point = std::chrono::time_point<system_clock, D>;
using seconds_point = time_point<std::chrono::seconds>;
using micro_point = time_point<std::chrono::microseconds>;
using nano_point = time_point<std::chrono::nanoseconds>;
using day_point = time_point<std::chrono::duration<int, std::ratio<86400>>>;
using small_point = time_point<std::chrono::duration<std::int16_t>>;
using unsigned_point = time_point<std::chrono::duration<unsigned>>;

// Taking and returning T by value makes one call convert in both directions, through T's own tick
// size.
template <class T> T identity(T x) {
    return x;
}

// The cast gives one result type whatever integer the tick count is stored in.
template <class P> long long since_epoch(P p) {
    return static_cast<long long>(p.time_since_epoch().count());
}

// Builds the point without converting from a datetime, so a test can choose any tick count, even
// one no datetime can hold.
template <class P> P from_count(long long count) {
    return P(typename P::duration(count));
}

} // namespace

QUORL_PYTHON_MODULE(time_points) {
    using namespace py;
    def("seconds_point", &identity<seconds_point>);
    def("micro_point", &identity<micro_point>);
    def("nano_point", &identity<nano_point>);
    def("day_point", &identity<day_point>);
    // Sixteen bits of seconds reach only 32767, which is 09:06:07 on 1 January 1970 in UTC.
    def("small_point", &identity<small_point>);
    // An unsigned count has no value for a moment before 1970.
    def("unsigned_point", &identity<unsigned_point>);
    def("system_now", [] { return system_clock::now(); });
    def("seconds_since_epoch", &since_epoch<seconds_point>);
    def("micro_since_epoch", &since_epoch<micro_point>);
    def("nano_since_epoch", &since_epoch<nano_point>);
    def("seconds_at", &from_count<seconds_point>);
    def("micro_at", &from_count<micro_point>);
    def("nano_at", &from_count<nano_point>);
    // The next three differ only in tick: 01:30 is 5400000000 microseconds, 90 minutes or 5400.0
    // seconds. Only the last can hold a fraction of its unit.
    def("since_midnight_us",
        [](std::chrono::microseconds d) { return static_cast<long long>(d.count()); });
    def("since_midnight_minutes", [](std::chrono::minutes d) { return d.count(); });
    def("since_midnight_float", [](std::chrono::duration<double> d) { return d.count(); });
}
