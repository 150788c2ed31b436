// The runtime half of the standard-library conversions.
#include <quorl/python/detail/stl_support.hpp>
#include <quorl/python/errors.hpp>

#include <datetime.h>

#include <string>

namespace quorl::python::converter::stl {

namespace {

// The latest refusal: the object it is about (compared by address only, never dereferenced)
// and its text, kept as UTF-8 so that nothing of an interpreter outlives it. The GIL guards both.
PyObject *refused_source = nullptr;
std::string refusal_text;

// Takes over `text` (may be null: nothing is recorded).
void record(PyObject *source, PyObject *text) {
    refused_source = nullptr;
    refusal_text.clear();
    if (!text)
        return;
    Py_ssize_t n;
    if (char const *s = compat::text_as_utf8(text, &n)) {
        refusal_text.assign(s, static_cast<std::size_t>(n));
        refused_source = source;
    } else {
        PyErr_Clear();
    }
    Py_DECREF(text);
}

PyObject *recorded_text() {
    return compat::text_from_size(refusal_text.data(),
                                  static_cast<Py_ssize_t>(refusal_text.size()));
}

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
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *reason;
    if (refused_source && refused_source == item) {
        Py_XDECREF(expected);
        reason = recorded_text();
    } else {
        reason = expected_got(expected, item);
    }
    PyObject *where = nullptr;
    if (reason) {
        if (key) {
            PyObject *r = PyObject_Repr(key);
            where = r ? compat::text_format("%s %U: %U", what, r, reason) : nullptr;
            Py_XDECREF(r);
        } else {
            where = compat::text_format("%s %zd: %U", what, position, reason);
        }
        Py_DECREF(reason);
    }
    record(container, where);
    PyErr_Restore(type, value, traceback); // drops anything the repr raised
}

void note_refused_whole(PyObject *source, PyObject *expected) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    record(source, expected_got(expected, source));
    PyErr_Restore(type, value, traceback);
}

void note_reason(PyObject *source, PyObject *text) {
    if (!text)
        PyErr_Clear();
    record(source, text);
}

PyObject *take_refusal(PyObject *source) {
    if (!refused_source || refused_source != source)
        return nullptr;
    PyObject *text = recorded_text();
    forget_refusal();
    if (!text)
        PyErr_Clear();
    return text;
}

void forget_refusal() {
    record(nullptr, nullptr);
}

void throw_refused(PyObject *source, PyObject *expected) {
    PyObject *text = take_refusal(source);
    forget_refusal();
    if (text)
        Py_XDECREF(expected);
    else
        text = expected_got(expected, source);
    if (text) {
        PyErr_SetObject(PyExc_TypeError, text);
        Py_DECREF(text);
    }
    throw_error_already_set();
}

source_kind classify(PyObject *source, bool mapping) noexcept {
    if (PyDict_Check(source))
        return mapping ? source_kind::dict : source_kind::refused;
    if (mapping)
        return PyMapping_Check(source) && !PyList_Check(source) && !PyTuple_Check(source) &&
                       !PyUnicode_Check(source) && PyObject_HasAttrString(source, "items")
                   ? source_kind::mapping
                   : source_kind::refused;
    if (PyList_Check(source) || PyTuple_Check(source))
        return source_kind::list;
    if (PyAnySet_Check(source))
        return source_kind::set;
    // Text is not a sequence of characters here, and a mapping is not a sequence of its keys.
    if (PyUnicode_Check(source) || PyBytes_Check(source) || PyByteArray_Check(source))
        return source_kind::refused;
    if (Py_TYPE(source)->tp_iter == nullptr && !PySequence_Check(source))
        return source_kind::refused;
    if (PyMapping_Check(source) && !PySequence_Check(source))
        return source_kind::refused;
    if (PyObject_HasAttrString(source, "keys")) // a mapping that also has sequence slots
        return source_kind::refused;
    return source_kind::iterable;
}

PyObject *items_of(PyObject *source, bool mapping) {
    PyObject *result = mapping ? PyMapping_Items(source) : PySequence_List(source);
    if (!result)
        throw_error_already_set();
    if (!PyList_Check(result)) {
        PyObject *list = PySequence_List(result);
        Py_DECREF(result);
        if (!list)
            throw_error_already_set();
        result = list;
    }
    return result;
}

namespace {
// The datetime C API of the running interpreter, once datetime is imported; forgotten when the
// interpreter is finalised (an embedding program may start another one).
PyDateTime_CAPI *cached_datetime_api = nullptr;
bool watching_finalisation = false;
unsigned long lifetime_number = 1;

// Runs after finalisation (Py_AtExit): no Python call may be made here.
void interpreter_finalised() {
    cached_datetime_api = nullptr;
    watching_finalisation = false;
    ++lifetime_number;
}

bool watch_finalisation() noexcept {
    if (!watching_finalisation && Py_IsInitialized())
        watching_finalisation = Py_AtExit(&interpreter_finalised) == 0;
    return watching_finalisation;
}

PyDateTime_CAPI *datetime_api(bool import) {
    PyDateTime_CAPI *&api = cached_datetime_api;
    if (api)
        return api;
    if (!import) {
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

unsigned long interpreter_lifetime() noexcept {
    return watch_finalisation() ? lifetime_number : 0;
}

bool is_timedelta(PyObject *source) noexcept {
    PyDateTime_CAPI *api = datetime_api(false);
    return api && PyObject_TypeCheck(source, api->DeltaType);
}

long long timedelta_microseconds(PyObject *source) {
    long long const days = PyDateTime_DELTA_GET_DAYS(source);
    long long const seconds = PyDateTime_DELTA_GET_SECONDS(source);
    long long const micro = PyDateTime_DELTA_GET_MICROSECONDS(source);
    // |days| <= 999999999: days * 86400e6 fits in 64 bits.
    return (days * 86400LL + seconds) * 1000000LL + micro;
}

PyObject *new_timedelta(long long microseconds) {
    PyDateTime_CAPI *api = datetime_api(true);
    if (!api)
        return nullptr;
    long long const per_day = 86400LL * 1000000LL;
    long long days = microseconds / per_day, rest = microseconds % per_day;
    if (rest < 0) {
        rest += per_day;
        --days;
    }
    if (days > 999999999LL || days < -999999999LL) {
        PyErr_SetString(PyExc_OverflowError, "duration out of timedelta's range");
        return nullptr;
    }
    return api->Delta_FromDelta(static_cast<int>(days), static_cast<int>(rest / 1000000LL),
                                static_cast<int>(rest % 1000000LL), 1, api->DeltaType);
}

bool is_path_like(PyObject *source) noexcept {
    // bytes too, as os.fspath takes them: the path's native bytes.
    if (PyUnicode_Check(source) || compat::text_check(source) || PyBytes_Check(source))
        return true;
    PyObject *method =
        PyObject_GetAttrString(reinterpret_cast<PyObject *>(Py_TYPE(source)), "__fspath__");
    if (!method) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(method);
    return true;
}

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
    PyObject *path_type = pathlib ? PyObject_GetAttrString(pathlib, "Path") : nullptr;
    PyObject *result = path_type ? PyObject_CallOneArg(path_type, text) : nullptr;
    Py_XDECREF(path_type);
    Py_XDECREF(pathlib);
    Py_DECREF(text);
    return result;
}

PyObject *compose_name(char const *head, PyObject *const *items, std::size_t n,
                       char const *separator, bool bracket) {
    std::string out = bracket ? std::string(head) + "[" : std::string();
    bool failed = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!items[i]) {
            failed = true;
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
