// The non-template part of the standard-library conversions (quorl/python/stl.hpp): the reasons
// a container refused an object, Python iteration, timedelta and pathlib.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>
#include <type_traits>

namespace quorl::python::converter::stl {

// Why containers refused objects. Reasons are recorded only while a refusal_scope is active on
// the thread, into the innermost one: the conversion or the argument error that asks for them,
// never a later call or another thread. Without a scope, the note_* functions record nothing.
class QUORL_PYTHON_DECL refusal_scope {
public:
    refusal_scope() noexcept;
    refusal_scope(refusal_scope const &) = delete;
    refusal_scope &operator=(refusal_scope const &) = delete;
    ~refusal_scope();

private:
    friend struct refusal_record;
    refusal_scope *m_outer;
    PyObject *m_source = nullptr; // a strong reference: the object the reason is about
    PyObject *m_text = nullptr;   // the reason, a str
};

// Records why `container` did not convert: the item at `position` (an index when `key` is null,
// else that key; `what` is "item", "key" or "value") was `item`, which is not an `expected`
// (a new str, taken over; may be null). When the latest reason recorded is about `item` itself
// (a nested container), it is kept and prefixed with the position instead. Never raises.
QUORL_PYTHON_DECL void note_refused(PyObject *container, char const *what, Py_ssize_t position,
                                    PyObject *key, PyObject *item, PyObject *expected);
// Records that `source` is not an `expected` at all (a new str, taken over; may be null).
QUORL_PYTHON_DECL void note_refused_whole(PyObject *source, PyObject *expected);
// Records `text` (a new str, taken over; may be null) as the reason `source` did not convert.
QUORL_PYTHON_DECL void note_reason(PyObject *source, PyObject *text);
// The latest reason recorded in the active scope, as a new str, when it is about `source` (and
// then forgotten, unless `keep`); null otherwise. Never raises.
QUORL_PYTHON_DECL PyObject *take_refusal(PyObject *source, bool keep = false);
QUORL_PYTHON_DECL void forget_refusal();
// TypeError with the reason recorded about `source` (or "expected X, got T"), and throws
// error_already_set.
[[noreturn]] QUORL_PYTHON_DECL void throw_refused(PyObject *source, PyObject *expected);

// Whether a converted T may point into Python objects (a string_view, a char const*, containers
// of them): the objects its conversion made on the way (copies of lists, the items of an
// iterable) are then kept in the conversion storage until the call returns.
template <class T, class = void> struct holds_views : std::false_type {};
template <> struct holds_views<char const *> : std::true_type {};
template <class T> inline constexpr bool holds_views_v = holds_views<T>::value;

// What a conversion keeps alive for the call that converts: rvalue_arg_from_python owns one for
// a T that holds views, and makes it the thread's active storage while its value is built
// (unless one is active already, which then keeps everything nested conversions make).
class conversion_storage {
public:
    conversion_storage() noexcept = default;
    conversion_storage(conversion_storage const &) = delete;
    conversion_storage &operator=(conversion_storage const &) = delete;
    ~conversion_storage() {
        if (kept)
            release();
    }
    QUORL_PYTHON_DECL void release() noexcept; // with the GIL held

    PyObject *kept = nullptr; // a list, made on first use
};

class QUORL_PYTHON_DECL conversion_scope {
public:
    explicit conversion_scope(conversion_storage &storage) noexcept;
    conversion_scope(conversion_scope const &) = delete;
    conversion_scope &operator=(conversion_scope const &) = delete;
    ~conversion_scope();

private:
    bool m_entered;
};

// Keeps `object` alive in the active conversion storage; RuntimeError (error_already_set) when
// no storage is active, so that a view never outlives its text unnoticed.
QUORL_PYTHON_DECL void keep_for_call(PyObject *object);

// Kinds of Python objects a container conversion accepts.
enum class source_kind : unsigned char {
    refused,  // nothing a container converts from (str, bytes, a number, ...)
    list,     // a list or tuple: items checked during overload resolution
    set,      // a set or frozenset: items checked during overload resolution
    dict,     // a dict: entries checked during overload resolution
    iterable, // another iterable (not a mapping): items checked when converting
    mapping,  // another mapping: entries checked when converting
};
// What `source` is, for a sequence or set target (mapping false) or a map target (mapping true).
// Never raises.
QUORL_PYTHON_DECL source_kind classify(PyObject *source, bool mapping) noexcept;
// A new list of the items of an iterable, or of the (key, value) pairs of a mapping; throws
// error_already_set.
QUORL_PYTHON_DECL PyObject *items_of(PyObject *source, bool mapping);
// The items of `source` (of kind list, set or iterable) as one snapshot that no Python code
// changes: a tuple itself, a copy of a list, the items of anything else (a new reference; throws
// error_already_set).
QUORL_PYTHON_DECL PyObject *items_snapshot(PyObject *source, source_kind kind);
// How many items of `seq` (a list or a tuple), from `start` on and at most `limit`, are exact
// floats before the first that is not; with `out` not null, their values are stored there (out[0]
// that of item `start`). Runs no Python code.
QUORL_PYTHON_DECL Py_ssize_t read_exact_floats(PyObject *seq, Py_ssize_t start, double *out,
                                               Py_ssize_t limit) noexcept;
// RuntimeError (error_already_set) when `source`, a list, set or dict, no longer holds `size`
// items: it changed while converting from its snapshot.
QUORL_PYTHON_DECL void check_unchanged(PyObject *source, Py_ssize_t size);

// The number of the running interpreter's lifetime in this process (1, then 2 after the
// interpreter was finalised and started again, ...), or 0 when it cannot be told. Call with the
// GIL held.
QUORL_PYTHON_DECL unsigned long interpreter_lifetime() noexcept;

// Throws std::runtime_error saying that the interpreter is gone unless the interpreter lifetime
// `lifetime` (what interpreter_lifetime() gave when a Python object was taken) is still running:
// after finalisation, and in any later lifetime, that object no longer exists. Callable with or
// without the GIL, and with no interpreter at all; 0 (not known) is taken as running.
QUORL_PYTHON_DECL void require_interpreter_lifetime(unsigned long lifetime);

// Durations, exactly: a count of ticks of num/den seconds is a sign and a magnitude.
struct tick_count {
    unsigned long long magnitude;
    bool negative;
};
// Whether `source` is a timedelta (without importing datetime).
QUORL_PYTHON_DECL bool is_timedelta(PyObject *source) noexcept;
// A timedelta, or an int number of seconds, in ticks of num/den seconds, rounded to the nearest
// tick (ties to even); OverflowError (error_already_set) beyond 64 bits.
QUORL_PYTHON_DECL tick_count duration_ticks(PyObject *source, long long num, long long den);
// A timedelta in ticks of num/den seconds, for floating-point tick types.
QUORL_PYTHON_DECL long double timedelta_ticks_floating(PyObject *source, long long num,
                                                       long long den);
// A new timedelta of `ticks` of num/den seconds, rounded to the nearest microsecond (ties to
// even); OverflowError beyond timedelta's range. Null on error.
QUORL_PYTHON_DECL PyObject *timedelta_from_ticks(tick_count ticks, long long num, long long den);
// A new timedelta of `seconds`, to the nearest microsecond; ValueError for NaN, OverflowError
// beyond timedelta's range. Null on error.
QUORL_PYTHON_DECL PyObject *timedelta_from_seconds(long double seconds);

// Times of day (datetime.time) as durations since midnight, naive only (ValueError for an aware
// one), exactly as duration_ticks does, or for floating-point tick types.
QUORL_PYTHON_DECL bool is_time_of_day(PyObject *source) noexcept;
QUORL_PYTHON_DECL tick_count time_of_day_ticks(PyObject *source, long long num, long long den);
QUORL_PYTHON_DECL long double time_of_day_ticks_floating(PyObject *source, long long num,
                                                         long long den);
// System-clock time points: a datetime.date (midnight) or datetime.datetime in ticks of num/den
// seconds since 1970-01-01 UTC, an aware datetime through its utcoffset(), a naive one taken as
// UTC (OverflowError beyond 64 bits); a new naive datetime in UTC of such ticks, rounded to the
// nearest microsecond (OverflowError outside years 1 to 9999; null on error).
QUORL_PYTHON_DECL bool is_date(PyObject *source) noexcept;
QUORL_PYTHON_DECL tick_count time_point_ticks(PyObject *source, long long num, long long den);
QUORL_PYTHON_DECL PyObject *datetime_from_ticks(tick_count ticks, long long num, long long den);

// Paths: whether `source` is a str or an os.PathLike; its file-system bytes (a new bytes
// object, through os.fspath and the file-system encoding); a new pathlib.Path of `native` bytes.
QUORL_PYTHON_DECL bool is_path_like(PyObject *source) noexcept;
QUORL_PYTHON_DECL PyObject *path_bytes(PyObject *source);
QUORL_PYTHON_DECL PyObject *new_path(char const *native, Py_ssize_t size);

// A new str "head[A, B]" from n new str references (all taken over), joined by `separator`;
// without `bracket`, just the items joined. Null when an item is null or on error.
QUORL_PYTHON_DECL PyObject *compose_name(char const *head, PyObject *const *items, std::size_t n,
                                         char const *separator, bool bracket);

} // namespace quorl::python::converter::stl
