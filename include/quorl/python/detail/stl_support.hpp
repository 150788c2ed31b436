// The non-template part of the standard-library conversions (quorl/python/stl.hpp): the reasons
// a container refused an object, Python iteration, timedelta and pathlib.
#pragma once

#include <quorl/python/detail/config.hpp>

#include <cstddef>

namespace quorl::python::converter::stl {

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
// The latest reason recorded, as a new str, when it is about `source` (and then forgotten);
// null otherwise.
QUORL_PYTHON_DECL PyObject *take_refusal(PyObject *source);
QUORL_PYTHON_DECL void forget_refusal();
// TypeError with the reason recorded about `source` (or "expected X, got T"), and throws
// error_already_set.
[[noreturn]] QUORL_PYTHON_DECL void throw_refused(PyObject *source, PyObject *expected);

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

// The number of the running interpreter's lifetime in this process (1, then 2 after the
// interpreter was finalised and started again, ...), or 0 when it cannot be told. Call with the
// GIL held.
QUORL_PYTHON_DECL unsigned long interpreter_lifetime() noexcept;

// Throws std::runtime_error saying that the interpreter is gone unless the interpreter lifetime
// `lifetime` (what interpreter_lifetime() gave when a Python object was taken) is still running:
// after finalisation, and in any later lifetime, that object no longer exists. Callable with or
// without the GIL, and with no interpreter at all; 0 (not known) is taken as running.
QUORL_PYTHON_DECL void require_interpreter_lifetime(unsigned long lifetime);

// timedelta: whether `source` is one (without importing datetime); its length in microseconds
// (OverflowError beyond 64 bits); a new timedelta of `microseconds`.
QUORL_PYTHON_DECL bool is_timedelta(PyObject *source) noexcept;
QUORL_PYTHON_DECL long long timedelta_microseconds(PyObject *source);
QUORL_PYTHON_DECL PyObject *new_timedelta(long long microseconds);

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
