// The runtime half of the standard-library conversions.
#include <quorl/python/detail/stl_support.hpp>
#include <quorl/python/errors.hpp>

#include <datetime.h>

#include <string>

namespace quorl::python::converter::stl {

namespace {

// The latest refusal: the object it is about (compared by address only, never dereferenced)
// and its text. The GIL guards both.
PyObject *refused_source = nullptr;
PyObject *refusal_text = nullptr;

void record(PyObject *source, PyObject *text) {
    Py_XSETREF(refusal_text, text);
    refused_source = text ? source : nullptr;
}

PyObject *expected_got(PyObject *expected, PyObject *item) {
    if (!expected)
        return PyUnicode_FromFormat("got %s", Py_TYPE(item)->tp_name);
    PyObject *t = PyUnicode_FromFormat("expected %U, got %s", expected, Py_TYPE(item)->tp_name);
    Py_DECREF(expected);
    return t;
}

} // namespace

void note_refused(PyObject *container, char const *what, Py_ssize_t position, PyObject *key,
                  PyObject *item, PyObject *expected) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *reason;
    if (refusal_text && refused_source == item) {
        Py_XDECREF(expected);
        reason = Py_NewRef(refusal_text);
    } else {
        reason = expected_got(expected, item);
    }
    PyObject *where = nullptr;
    if (reason) {
        if (key) {
            PyObject *r = PyObject_Repr(key);
            where = r ? PyUnicode_FromFormat("%s %U: %U", what, r, reason) : nullptr;
            Py_XDECREF(r);
        } else {
            where = PyUnicode_FromFormat("%s %zd: %U", what, position, reason);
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
    record(source, text);
    if (!text)
        PyErr_Clear();
}

PyObject *take_refusal(PyObject *source) {
    if (!refusal_text || refused_source != source)
        return nullptr;
    PyObject *text = refusal_text;
    refusal_text = nullptr;
    refused_source = nullptr;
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
// The datetime C API, once datetime is imported (its capsule stays valid for the process in
// practice; it is looked up again in each interpreter lifetime through sys.modules).
PyDateTime_CAPI *datetime_api(bool import) {
    static PyDateTime_CAPI *api = nullptr;
    if (api && Py_IsInitialized())
        return api;
    if (!import) {
        PyObject *modules = PyImport_GetModuleDict();
        if (!modules || !PyDict_GetItemString(modules, "datetime"))
            return nullptr;
    }
    api = static_cast<PyDateTime_CAPI *>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    if (!api && !import)
        PyErr_Clear();
    return api;
}
} // namespace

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
    if (PyUnicode_Check(source))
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
            char const *s = PyUnicode_AsUTF8AndSize(items[i], &size);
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
    return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

} // namespace quorl::python::converter::stl
