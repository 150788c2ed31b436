// The runtime half of the standard-library conversions.
#include "python_compat.hpp"

#include <quorl/python/detail/stl_support.hpp>
#include <quorl/python/errors.hpp>

#include <datetime.h>

#include <cmath>
#include <string>

namespace quorl::python::converter::stl {

// Reads and writes the active scope's record; the GIL guards it.
struct refusal_record {
    // The reference lets the scope's constructor and destructor replace the pointer itself. It is
    // thread-local, so a conversion on one thread does not see another thread's reasons.
    static refusal_scope *&active() noexcept {
        thread_local refusal_scope *scope = nullptr;
        return scope;
    }
    static void clear(refusal_scope &s) noexcept {
        Py_CLEAR(s.m_source);
        Py_CLEAR(s.m_text);
    }
    // Takes over `text` (may be null: nothing is recorded).
    static void record(PyObject *source, PyObject *text) noexcept {
        refusal_scope *s = active();
        if (!s || !text) {
            Py_XDECREF(text);
            return;
        }
        // The old pair goes before the new one is stored, so source and text are set together and
        // about() can return the text without testing it.
        clear(*s);
        s->m_source = Py_NewRef(source);
        s->m_text = text;
    }
    // The latest reason, a new reference, when it is about `source`.
    static PyObject *about(PyObject *source) noexcept {
        // The match is by identity. The record holds a strong reference to its source, so that
        // address cannot be reused by a new object and match by accident.
        refusal_scope *s = active();
        return s && s->m_source && s->m_source == source ? Py_NewRef(s->m_text) : nullptr;
    }
    static void forget() noexcept {
        if (refusal_scope *s = active())
            clear(*s);
    }
};

// Scopes nest as a stack through m_outer: the inner one collects reasons until its destructor puts
// the outer one back. They must therefore end in reverse order, on the thread that began them.
refusal_scope::refusal_scope() noexcept : m_outer(refusal_record::active()) {
    refusal_record::active() = this;
}

refusal_scope::~refusal_scope() {
    refusal_record::clear(*this);
    refusal_record::active() = m_outer;
}

namespace {

// Consumes the reference to `expected`, which may be null, and borrows `item`. A null result means
// that the formatting failed and left a Python error pending.
PyObject *expected_got(PyObject *expected, PyObject *item) {
    if (!expected)
        return compat::text_format("got %s", Py_TYPE(item)->tp_name);
    PyObject *t = compat::text_format("expected %U, got %s", expected, Py_TYPE(item)->tp_name);
    Py_DECREF(expected);
    return t;
}

} // namespace

void note_refused(PyObject *container, char const *what, Py_ssize_t position, PyObject *key,
                  PyObject *item, PyObject *expected) {
    // The reference to `expected` is consumed on each path, including this one where nobody
    // listens; `key` and `item` stay the caller's.
    if (!refusal_record::active()) {
        Py_XDECREF(expected);
        return;
    }
    PyObject *type, *value, *traceback;
    // An error may already be pending when a refusal is noted. It is set aside because the repr
    // and the formatting below call into Python, and is put back at the end.
    PyErr_Fetch(&type, &value, &traceback);
    // Nested containers build their reason from the inside out. If the item is itself a container
    // that was just refused, its text is reused: with `what` as "item", position 2 and an inner
    // "item 0: expected int, got str", the result is "item 2: item 0: expected int, got str".
    PyObject *reason = refusal_record::about(item);
    if (reason)
        Py_XDECREF(expected);
    else
        reason = expected_got(expected, item);
    PyObject *where = nullptr;
    if (reason) {
        if (key) {
            // A repr that raises leaves `where` null. record() then stores nothing, and the
            // earlier record stays as it was.
            PyObject *r = PyObject_Repr(key);
            where = r ? compat::text_format("%s %U: %U", what, r, reason) : nullptr;
            Py_XDECREF(r);
        } else {
            where = compat::text_format("%s %zd: %U", what, position, reason);
        }
        Py_DECREF(reason);
    }
    refusal_record::record(container, where);
    PyErr_Restore(type, value, traceback); // drops anything the repr raised
}

// For a source refused as a whole, not because of one of its items: a deeper reason is not looked
// up, and the new text replaces whatever the scope held.
void note_refused_whole(PyObject *source, PyObject *expected) {
    if (!refusal_record::active()) {
        Py_XDECREF(expected);
        return;
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    refusal_record::record(source, expected_got(expected, source));
    PyErr_Restore(type, value, traceback);
}

void note_reason(PyObject *source, PyObject *text) {
    if (!text)
        PyErr_Clear(); // the text could not be made: no reason, and nothing pending
    // Takes over `text` even without an active scope, where record() releases it.
    refusal_record::record(source, text);
}

// Returns a new reference, or null with no error set when the latest reason concerns another
// object. With `keep` the record stays for a later reader.
PyObject *take_refusal(PyObject *source, bool keep) {
    PyObject *text = refusal_record::about(source);
    if (text && !keep)
        refusal_record::forget();
    return text;
}

void forget_refusal() {
    refusal_record::forget();
}

void throw_refused(PyObject *source, PyObject *expected) {
    PyObject *text = take_refusal(source);
    // take_refusal() clears the record only when it is about this source, so a leftover reason
    // about another object is dropped here.
    forget_refusal();
    if (text)
        Py_XDECREF(expected);
    else
        text = expected_got(expected, source);
    // When even the fallback text could not be made, the error from that failure is the one
    // pending, and it is thrown instead of the TypeError.
    if (text) {
        PyErr_SetObject(PyExc_TypeError, text);
        Py_DECREF(text);
    }
    throw_error_already_set();
}

namespace {
// One slot per thread, empty outside of a call. conversion_scope fills it and keep_for_call()
// reads it.
conversion_storage *&active_storage() noexcept {
    thread_local conversion_storage *storage = nullptr;
    return storage;
}
} // namespace

// Drops the list and with it the references that kept the converted text alive, so views into that
// text must no longer be used afterwards.
void conversion_storage::release() noexcept {
    Py_CLEAR(kept);
}

// Only the outermost scope on a thread installs its storage. A nested one leaves the slot alone,
// so objects kept by inner conversions live as long as the outer storage holds them.
conversion_scope::conversion_scope(conversion_storage &storage) noexcept
    : m_entered(active_storage() == nullptr) {
    if (m_entered)
        active_storage() = &storage;
}

conversion_scope::~conversion_scope() {
    // A nested scope must not empty the slot, or the rest of the outer conversion would find no
    // storage and raise.
    if (m_entered)
        active_storage() = nullptr;
}

void keep_for_call(PyObject *object) {
    conversion_storage *storage = active_storage();
    if (!storage) {
        PyErr_SetString(PyExc_RuntimeError,
                        "a conversion to views of Python text ran outside of a call, which "
                        "would leave the views dangling");
        throw_error_already_set();
    }
    // The list is created on the first object kept, so calls that keep nothing do not pay for it.
    // PyList_Append takes its own reference; the caller still owns the one it passed.
    if (!storage->kept && !(storage->kept = PyList_New(0)))
        throw_error_already_set();
    if (PyList_Append(storage->kept, object) < 0)
        throw_error_already_set();
}

source_kind classify(PyObject *source, bool mapping) noexcept {
    // A dict subclass converts through its own items(), which it may define.
    if (PyDict_Check(source))
        return !mapping                    ? source_kind::refused
               : PyDict_CheckExact(source) ? source_kind::dict
                                           : source_kind::mapping;
    // Lists, tuples and text also fill the subscript slot that PyMapping_Check looks at, so they
    // are excluded by name, and an `items` attribute is required besides.
    if (mapping)
        return PyMapping_Check(source) && !PyList_Check(source) && !PyTuple_Check(source) &&
                       !PyUnicode_Check(source) && PyObject_HasAttrString(source, "items")
                   ? source_kind::mapping
                   : source_kind::refused;
    // Subclasses count too, so a named tuple is classed as a list.
    if (PyList_Check(source) || PyTuple_Check(source))
        return source_kind::list;
    if (PyAnySet_Check(source))
        return source_kind::set;
    // Text is not a sequence of characters here, and a mapping is not a sequence of its keys.
    if (PyUnicode_Check(source) || PyBytes_Check(source) || PyByteArray_Check(source))
        return source_kind::refused;
    // A type without an iterator slot is still iterable through the old protocol of `__getitem__`
    // with integer indices, hence the second test.
    if (Py_TYPE(source)->tp_iter == nullptr && !PySequence_Check(source))
        return source_kind::refused;
    // Catches types with subscripting but no sequence slots. A Python class that defines
    // `__getitem__` fills both sets of slots and gets past this test, which is why `keys` is
    // probed next.
    if (PyMapping_Check(source) && !PySequence_Check(source))
        return source_kind::refused;
    if (PyObject_HasAttrString(source, "keys")) // a mapping that also has sequence slots
        return source_kind::refused;
    return source_kind::iterable;
}

// Returns a new reference to a list that this code alone holds, or throws. The list owns
// references to its items, so they survive changes to the source made by Python code that runs
// during conversion.
PyObject *items_of(PyObject *source, bool mapping) {
    PyObject *result = mapping ? PyMapping_Items(source) : PySequence_List(source);
    if (!result)
        throw_error_already_set();
    // A list that something else holds (items() returning the mapping's own list, under 2.7)
    // could change while its items convert: copied too.
    if (!PyList_Check(result) || Py_REFCNT(result) != 1) {
        // The copy takes its own references before the first list is released, so the items stay
        // alive in between.
        PyObject *list = PySequence_List(result);
        Py_DECREF(result);
        if (!list)
            throw_error_already_set();
        result = list;
    }
    return result;
}

// Gives a tuple or a list, both fit for the PySequence_Fast macros. A tuple cannot change and is
// shared; a list is copied slot by slot without running its iterator; other sources go through
// items_of(), which iterates them.
PyObject *items_snapshot(PyObject *source, source_kind kind) {
    PyObject *snapshot;
    if (PyTuple_Check(source))
        snapshot = Py_NewRef(source);
    else if (kind == source_kind::list && PyList_Check(source))
        snapshot = PyList_GetSlice(source, 0, PyList_GET_SIZE(source));
    else
        return items_of(source, false);
    if (!snapshot)
        throw_error_already_set();
    return snapshot;
}

// Reads the run of floats that begins at `start` and returns its length, stopping at the first
// item of another type. A float subclass ends the run too. `seq` must be a list or tuple; with a
// null `out` the run is counted but not copied.
Py_ssize_t read_exact_floats(PyObject *seq, Py_ssize_t start, double *out,
                             Py_ssize_t limit) noexcept {
    Py_ssize_t const size = PySequence_Fast_GET_SIZE(seq);
    // Compared by subtraction, so a very large `limit` cannot overflow `start + limit`. With size
    // 10, start 4 and limit 3, the end is 7; with limit 50 it is 10.
    Py_ssize_t const end = size - start > limit ? start + limit : size;
    PyObject *const *const items = PySequence_Fast_ITEMS(seq);
    Py_ssize_t i = start;
    if (out) {
        for (; i < end && Py_TYPE(items[i]) == &PyFloat_Type; ++i)
            out[i - start] = PyFloat_AS_DOUBLE(items[i]);
    } else {
        while (i < end && Py_TYPE(items[i]) == &PyFloat_Type)
            ++i;
    }
    return i - start;
}

// Throws when a list, set or dict no longer has the `size` seen at the start. Only the count is
// compared, and other sources return unchecked.
void check_unchanged(PyObject *source, Py_ssize_t size) {
    Py_ssize_t now;
    if (PyList_Check(source))
        now = PyList_GET_SIZE(source);
    else if (PyAnySet_Check(source))
        now = PySet_GET_SIZE(source);
    else if (PyDict_Check(source))
        now = PyDict_GET_SIZE(source);
    else
        return;
    if (now != size) {
        compat::raise_format(PyExc_RuntimeError, "%s changed size during conversion",
                             Py_TYPE(source)->tp_name);
        throw_error_already_set();
    }
}

namespace {
// The datetime C API of the running interpreter, once datetime is imported; forgotten when the
// interpreter is finalised (an embedding program may start another one).
PyDateTime_CAPI *cached_datetime_api = nullptr;
// Whether the exit callback is registered with the current interpreter.
bool watching_finalisation = false;
// Starts at 1 so that interpreter_lifetime() can use 0 for an unknown lifetime.
unsigned long lifetime_number = 1;

// Runs after finalisation (Py_AtExit): no Python call may be made here.
void interpreter_finalised() {
    cached_datetime_api = nullptr;
    // A Py_AtExit registration serves one finalisation, so the flag is reset and the next
    // interpreter registers again.
    watching_finalisation = false;
    // A cache that stored the old number can now tell that its Python objects are gone.
    ++lifetime_number;
}

// False when no interpreter runs or when Py_AtExit has no free slot. The flag then stays false and
// the next call tries again.
bool watch_finalisation() noexcept {
    if (!watching_finalisation && Py_IsInitialized())
        watching_finalisation = Py_AtExit(&interpreter_finalised) == 0;
    return watching_finalisation;
}

// With `import` false the module is not loaded and a failure gives null with no error pending,
// which suits the yes-or-no tests. With `import` true a failure leaves its error for the caller to
// raise.
PyDateTime_CAPI *datetime_api(bool import) {
    PyDateTime_CAPI *&api = cached_datetime_api;
    if (api)
        return api;
    if (!import) {
        // If datetime was not imported, there is nothing to compare an object's type against, so
        // the answer is null without the cost of an import.
        PyObject *modules = PyImport_GetModuleDict();
        if (!modules || !PyDict_GetItemString(modules, "datetime"))
            return nullptr;
    }
    api = static_cast<PyDateTime_CAPI *>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    if (!api && !import)
        PyErr_Clear();
    if (api && !watch_finalisation()) {
        PyDateTime_CAPI *found = api;
        api = nullptr; // cannot tell when it goes stale: look it up every time
        return found;
    }
    return api;
}
} // namespace

// Lets callers tag cached Python objects with the interpreter they belong to. Zero means that the
// end of this interpreter cannot be observed, so nothing should be cached against it.
unsigned long interpreter_lifetime() noexcept {
    return watch_finalisation() ? lifetime_number : 0;
}

// Subclasses of timedelta pass as well.
bool is_timedelta(PyObject *source) noexcept {
    PyDateTime_CAPI *api = datetime_api(false);
    return api && PyObject_TypeCheck(source, api->DeltaType);
}

namespace {

#if !defined(__SIZEOF_INT128__)
#error "exact duration conversions need a 128-bit integer type"
#endif
using wide = unsigned __int128;

constexpr long long us_per_second = 1000000;
// 86,400,000,000 microseconds, beyond 32 bits, hence the long long arithmetic.
constexpr long long us_per_day = 86400LL * us_per_second;
// The largest number of days a timedelta holds, on either side of zero.
constexpr long long max_timedelta_days = 999999999;

[[noreturn]] void duration_overflow(char const *what) {
    PyErr_SetString(PyExc_OverflowError, what);
    throw_error_already_set();
}

wide gcd(wide a, wide b) noexcept {
    while (b) {
        wide t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// magnitude * p / q rounded to the nearest integer, ties to even, without a rounding step in
// between; false when the product does not fit 128 bits.
bool scale(wide magnitude, wide p, wide q, wide &out) noexcept {
    // Dividing out the common factor first keeps the product small and makes overflow rarer: 1,000
    // / 1,000,000 becomes 1 / 1,000. `q` must not be zero.
    wide const g = gcd(p, q);
    p /= g;
    q /= g;
    wide product;
    if (__builtin_mul_overflow(magnitude, p, &product))
        return false;
    wide quotient = product / q, remainder = product % q;
    // Comparing with `q - remainder` avoids doubling the remainder, which could overflow. Scaling
    // 1,500 by 1 / 1,000 gives 1 remainder 500, a tie with an odd quotient, so 2; 2,500 gives 2
    // remainder 500 and stays at 2.
    if (remainder > q - remainder || (remainder == q - remainder && (quotient & 1)))
        ++quotient;
    out = quotient;
    return true;
}

// A timedelta as a signed number of microseconds: sign and magnitude.
void timedelta_us(PyObject *source, bool &negative, wide &magnitude) noexcept {
    // Days may be negative; seconds and microseconds never are.
    long long const days = PyDateTime_DELTA_GET_DAYS(source);
    long long const rest = PyDateTime_DELTA_GET_SECONDS(source) * us_per_second +
                           PyDateTime_DELTA_GET_MICROSECONDS(source);
    // The sum needs 128 bits, since 999,999,999 days of microseconds exceed a long long. A
    // timedelta of minus one microsecond is stored as -1 day, 86,399 seconds and 999,999
    // microseconds, which add up to -1 here.
    __int128 const total = static_cast<__int128>(days) * us_per_day + rest;
    negative = total < 0;
    magnitude = static_cast<wide>(negative ? -total : total);
}

} // namespace

// Converts a timedelta or an int of seconds to ticks of num/den seconds, both of which must be
// positive. Sign and magnitude travel apart so that the arithmetic is unsigned. For 1.5 seconds
// with num 1 and den 1,000, 1,500,000 microseconds become 1,500 ticks.
tick_count duration_ticks(PyObject *source, long long num, long long den) {
    bool negative;
    wide seconds_us;
    if (is_timedelta(source)) {
        timedelta_us(source, negative, seconds_us);
    } else {
        // An int number of seconds, read exactly.
        int overflow = 0;
        long long const v = PyLong_AsLongLongAndOverflow(source, &overflow);
        // -1 is also a valid value and the result on overflow, so only a pending error marks a
        // failure.
        if (v == -1 && PyErr_Occurred())
            throw_error_already_set();
        if (overflow) {
            negative = overflow < 0;
            // Beyond the range of long long, the magnitude may still fit 64 unsigned bits, so it
            // is read that way. A larger one makes PyLong_AsUnsignedLongLong raise OverflowError,
            // and a failed negation is caught by the same test below.
            PyObject *magnitude = negative ? PyNumber_Negative(source) : Py_NewRef(source);
            unsigned long long const m = magnitude ? PyLong_AsUnsignedLongLong(magnitude) : 0;
            Py_XDECREF(magnitude);
            if (PyErr_Occurred())
                throw_error_already_set();
            seconds_us = static_cast<wide>(m) * us_per_second;
        } else {
            negative = v < 0;
            // Widened before the negation, because the lowest long long has no positive
            // counterpart in its own type.
            seconds_us = static_cast<wide>(negative ? -static_cast<__int128>(v) : v) *
                         static_cast<wide>(us_per_second);
        }
    }
    // ticks = us * den / (num * 1e6)
    wide ticks;
    if (!scale(seconds_us, static_cast<wide>(den), static_cast<wide>(num) * us_per_second,
               ticks) ||
        ticks > static_cast<wide>(~0ULL))
        duration_overflow("duration out of range of the C++ duration type");
    // A negative value that rounds to zero is returned as plain zero. The test above bounds the
    // magnitude to 64 bits and does not consider the sign.
    return {static_cast<unsigned long long>(ticks), negative && ticks != 0};
}

// For floating-point tick counts: nothing is rounded to a whole tick, so 1.5 seconds with num 60
// and den 1 gives 0.025. `source` must be a timedelta, as the macros read its fields directly.
long double timedelta_ticks_floating(PyObject *source, long long num, long long den) {
    long double const seconds =
        static_cast<long double>(PyDateTime_DELTA_GET_DAYS(source)) * 86400 +
        PyDateTime_DELTA_GET_SECONDS(source) +
        static_cast<long double>(PyDateTime_DELTA_GET_MICROSECONDS(source)) / us_per_second;
    return seconds * den / num;
}

namespace {
// A new timedelta of a signed number of microseconds within timedelta's range.
PyObject *timedelta_of(bool negative, wide magnitude) {
    PyDateTime_CAPI *api = datetime_api(true);
    if (!api)
        return nullptr;
    // A coarse bound that makes the narrowing casts below fit. The exact limit is tested once the
    // days are known.
    if (magnitude > static_cast<wide>(max_timedelta_days + 1) * us_per_day) {
        PyErr_SetString(PyExc_OverflowError, "duration out of timedelta's range");
        return nullptr;
    }
    long long days = static_cast<long long>(magnitude / us_per_day);
    long long rest = static_cast<long long>(magnitude % us_per_day);
    if (negative && rest != 0) { // days are floored, seconds and microseconds never negative
        // Borrows one day so that the remainder turns positive: minus one microsecond becomes -1
        // day and 86,399,999,999 microseconds.
        days = -days - 1;
        rest = us_per_day - rest;
    } else if (negative) {
        days = -days;
    }
    // Needed after the borrow too, which can push a value just inside the first bound to
    // -1,000,000,000 days.
    if (days > max_timedelta_days || days < -max_timedelta_days) {
        PyErr_SetString(PyExc_OverflowError, "duration out of timedelta's range");
        return nullptr;
    }
    return api->Delta_FromDelta(static_cast<int>(days), static_cast<int>(rest / us_per_second),
                                static_cast<int>(rest % us_per_second), 1, api->DeltaType);
}
} // namespace

// The reverse of duration_ticks(), but it reports failure by returning null with an error set
// instead of throwing. Two ticks of a third of a second give 666,667 microseconds.
PyObject *timedelta_from_ticks(tick_count ticks, long long num, long long den) {
    // us = ticks * num * 1e6 / den
    wide us;
    if (!scale(ticks.magnitude, static_cast<wide>(num) * us_per_second, static_cast<wide>(den),
               us)) {
        PyErr_SetString(PyExc_OverflowError, "duration out of timedelta's range");
        return nullptr;
    }
    return timedelta_of(ticks.negative, us);
}

PyObject *timedelta_from_seconds(long double seconds) {
    if (std::isnan(seconds)) {
        PyErr_SetString(PyExc_ValueError, "a NaN duration has no timedelta");
        return nullptr;
    }
    long double const limit = static_cast<long double>(max_timedelta_days + 1) * 86400;
    // Written as a negated range so that infinities are refused as well. Converting such a value
    // to an integer below would be undefined.
    if (!(seconds > -limit && seconds < limit)) {
        PyErr_SetString(PyExc_OverflowError, "duration out of timedelta's range");
        return nullptr;
    }
    // Whole days first, so that the microseconds of the rest are exact.
    bool const negative = seconds < 0;
    long double const magnitude = negative ? -seconds : seconds;
    long double const days = std::floor(magnitude / 86400);
    long double const rest_us = std::nearbyint((magnitude - days * 86400) * us_per_second);
    // The rounded remainder can reach a full day. Joining both parts into one count before
    // timedelta_of() splits it again carries that into the days.
    wide const us = static_cast<wide>(days) * us_per_day + static_cast<wide>(rest_us);
    return timedelta_of(negative && us != 0, us);
}

bool is_time_of_day(PyObject *source) noexcept {
    PyDateTime_CAPI *api = datetime_api(false);
    return api && PyObject_TypeCheck(source, api->TimeType);
}

// True for a datetime as well, since it is a subclass of date; time_point_ticks() tells the two
// apart.
bool is_date(PyObject *source) noexcept {
    PyDateTime_CAPI *api = datetime_api(false);
    return api && PyObject_TypeCheck(source, api->DateType);
}

namespace {
// A new reference released on scope exit.
struct owned {
    explicit owned(PyObject *object) noexcept : object(object) {}
    // Not copyable, because a copy would release the same reference twice.
    owned(owned const &) = delete;
    owned &operator=(owned const &) = delete;
    ~owned() { Py_XDECREF(object); }
    PyObject *get() const noexcept { return object; }
    PyObject *object;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back (eras of 400
// years, each of 146097 days).
long long days_from_civil(long long year, int month, int day) noexcept {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at the end. 1970-01-01 becomes year 1969, era 4, year 369 of the era.
    year -= month <= 2;
    long long const era = (year >= 0 ? year : year - 399) / 400;
    long long const year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m. January is m
    // = 10, which gives 306.
    long long const day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long const day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(long long days, long long &year, int &month, int &day) noexcept {
    days += 719468;
    // Shifted before dividing, because C++ division truncates towards zero and days before the
    // first era need the floor.
    long long const era = (days >= 0 ? days : days - 146096) / 146097;
    long long const day_of_era = days - era * 146097;
    // Takes the leap days out before dividing by 365. Day 0 after the shift is day 135,080 of era
    // 4: (135,080 - 92 + 3 - 0) / 365 gives year 369.
    long long const year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    long long const day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    long long const shifted_month = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    // Months 0 to 9 are March to December; 10 and 11 are January and February of the following
    // calendar year, which the next line adds back.
    month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    year = year_of_era + era * 400 + (month <= 2);
}

// Signed microseconds as ticks of num/den seconds, rounded to the nearest tick (ties to even).
tick_count ticks_of_us(__int128 us, long long num, long long den, char const *overflow) {
    // Rounding works on the magnitude, so it is symmetric about zero: -1,500,000 microseconds in
    // whole seconds give -2, just as the positive value gives 2.
    bool const negative = us < 0;
    wide ticks;
    if (!scale(static_cast<wide>(negative ? -us : us), static_cast<wide>(den),
               static_cast<wide>(num) * us_per_second, ticks) ||
        ticks > static_cast<wide>(~0ULL))
        duration_overflow(overflow);
    return {static_cast<unsigned long long>(ticks), negative && ticks != 0};
}

// The microseconds since midnight of a naive time of day; ValueError for an aware one, whose
// offset may depend on a date it does not have.
long long time_of_day_us(PyObject *source) {
    owned tzinfo(PyObject_GetAttrString(source, "tzinfo"));
    if (!tzinfo.get())
        throw_error_already_set();
    if (tzinfo.get() != Py_None) {
        PyErr_SetString(PyExc_ValueError,
                        "a time of day with a tzinfo has no duration since midnight");
        throw_error_already_set();
    }
    return (PyDateTime_TIME_GET_HOUR(source) * 3600LL + PyDateTime_TIME_GET_MINUTE(source) * 60LL +
            PyDateTime_TIME_GET_SECOND(source)) *
               us_per_second +
           PyDateTime_TIME_GET_MICROSECOND(source);
}
} // namespace

// Counts from midnight: 09:30 with num 60 and den 1 gives 570 ticks.
tick_count time_of_day_ticks(PyObject *source, long long num, long long den) {
    return ticks_of_us(time_of_day_us(source), num, den,
                       "duration out of range of the C++ duration type");
}

long double time_of_day_ticks_floating(PyObject *source, long long num, long long den) {
    return static_cast<long double>(time_of_day_us(source)) / us_per_second * den / num;
}

// Ticks since 1970-01-01 UTC. `source` must be a date or datetime, because the macros read its
// fields without a check; a plain date counts as its midnight.
tick_count time_point_ticks(PyObject *source, long long num, long long den) {
    __int128 us = static_cast<__int128>(days_from_civil(PyDateTime_GET_YEAR(source),
                                                        PyDateTime_GET_MONTH(source),
                                                        PyDateTime_GET_DAY(source))) *
                  us_per_day;
    PyDateTime_CAPI *api = datetime_api(true);
    if (!api)
        throw_error_already_set();
    if (PyObject_TypeCheck(source, api->DateTimeType)) {
        us += (PyDateTime_DATE_GET_HOUR(source) * 3600LL +
               PyDateTime_DATE_GET_MINUTE(source) * 60LL + PyDateTime_DATE_GET_SECOND(source)) *
                  us_per_second +
              PyDateTime_DATE_GET_MICROSECOND(source);
        // An aware datetime is the UTC time its offset names; a naive one is taken as UTC.
        owned offset(PyObject_CallMethod(source, const_cast<char *>("utcoffset"), nullptr));
        if (!offset.get())
            throw_error_already_set();
        if (offset.get() != Py_None) {
            // A subclass may override utcoffset() and return something else, while timedelta_us()
            // reads timedelta fields directly.
            if (!PyObject_TypeCheck(offset.get(), api->DeltaType)) {
                PyErr_SetString(PyExc_TypeError, "utcoffset() must return a timedelta or None");
                throw_error_already_set();
            }
            bool negative;
            wide magnitude;
            timedelta_us(offset.get(), negative, magnitude);
            // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00 UTC.
            us += negative ? static_cast<__int128>(magnitude) : -static_cast<__int128>(magnitude);
        }
    }
    return ticks_of_us(us, num, den, "time point out of range of the C++ time point type");
}

// Returns a naive datetime that holds the UTC time, the form that time_point_ticks() reads back as
// UTC. Failure gives null with an error set.
PyObject *datetime_from_ticks(tick_count ticks, long long num, long long den) {
    PyDateTime_CAPI *api = datetime_api(true);
    if (!api)
        return nullptr;
    wide magnitude;
    // datetime's years 1 to 9999 span less than 2^49 microseconds each side of 1970.
    wide const limit = static_cast<wide>(1) << 60;
    if (!scale(ticks.magnitude, static_cast<wide>(num) * us_per_second, static_cast<wide>(den),
               magnitude) ||
        magnitude > limit) {
        PyErr_SetString(PyExc_OverflowError, "time point out of datetime's range");
        return nullptr;
    }
    long long const us =
        ticks.negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    long long days = us / us_per_day, rest = us % us_per_day;
    // Division truncates towards zero, so moments before 1970 need the floor: -1 microsecond
    // becomes day -1 and 86,399,999,999, which is 1969-12-31 23:59:59.999999.
    if (rest < 0) {
        --days;
        rest += us_per_day;
    }
    long long year;
    int month, day;
    civil_from_days(days, year, month, day);
    if (year < 1 || year > 9999) {
        PyErr_SetString(PyExc_OverflowError, "time point out of datetime's range");
        return nullptr;
    }
    long long const second = rest / us_per_second;
    return api->DateTime_FromDateAndTime(
        static_cast<int>(year), month, day, static_cast<int>(second / 3600),
        static_cast<int>(second / 60 % 60), static_cast<int>(second % 60),
        static_cast<int>(rest % us_per_second), Py_None, api->DateTimeType);
}

bool is_path_like(PyObject *source) noexcept {
    // bytes too, as os.fspath takes them: the path's native bytes.
    if (PyUnicode_Check(source) || compat::text_check(source) || PyBytes_Check(source))
        return true;
    // Looked up on the type, as os.fspath does, so an attribute set on the instance alone does not
    // count.
    PyObject *method =
        PyObject_GetAttrString(reinterpret_cast<PyObject *>(Py_TYPE(source)), "__fspath__");
    if (!method) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(method);
    return true;
}

// Returns a new reference to bytes or throws. Bytes pass through as they are, while str is encoded
// with the file system encoding that new_path() decodes with.
PyObject *path_bytes(PyObject *source) {
    PyObject *fs = PyOS_FSPath(source);
    if (!fs)
        throw_error_already_set();
    if (PyBytes_Check(fs))
        return fs;
    PyObject *bytes = PyUnicode_EncodeFSDefault(fs);
    Py_DECREF(fs);
    if (!bytes)
        throw_error_already_set();
    return bytes;
}

PyObject *new_path(char const *native, Py_ssize_t size) {
    PyObject *text = PyUnicode_DecodeFSDefaultAndSize(native, size);
    if (!text)
        return nullptr;
    PyObject *pathlib = PyImport_ImportModule("pathlib");
    // Each step runs only if the one before succeeded, so the first error stays pending and the
    // result is null.
    PyObject *path_type = pathlib ? PyObject_GetAttrString(pathlib, "Path") : nullptr;
    PyObject *result = path_type ? PyObject_CallOneArg(path_type, text) : nullptr;
    Py_XDECREF(path_type);
    Py_XDECREF(pathlib);
    Py_DECREF(text);
    return result;
}

// Takes over a reference to each item. A null item means that making it failed with its error
// pending. With head "dict", items "str" and "int", separator ", " and `bracket` set, the result
// is "dict[str, int]"; without `bracket` the head is not used.
PyObject *compose_name(char const *head, PyObject *const *items, std::size_t n,
                       char const *separator, bool bracket) {
    std::string out = bracket ? std::string(head) + "[" : std::string();
    bool failed = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!items[i]) {
            failed = true;
            // The loop goes on after a failure because the remaining items must still be released.
            continue;
        }
        if (!failed) {
            if (i)
                out += separator;
            Py_ssize_t size;
            char const *s = compat::text_as_utf8(items[i], &size);
            if (s)
                out.append(s, static_cast<std::size_t>(size));
            else
                failed = true;
        }
        Py_DECREF(items[i]);
    }
    if (failed)
        return nullptr;
    if (bracket)
        out += "]";
    return compat::text_from_size(out.data(), static_cast<Py_ssize_t>(out.size()));
}

} // namespace quorl::python::converter::stl
