// The built-in from-Python converters: numbers, booleans, complex numbers, characters and strings;
// and the to-Python conversion of complex numbers, which the headers leave to the registry (every
// other built-in type converts to Python in to_python_value.hpp).
//
// Every rvalue converter here is a unary_slot_converter: the check picks a unary conversion
// function for the object (a slot of its type, or one of the slot variables below) and returns the
// address where that function is stored; the build step calls it and extracts the C++ value from
// the intermediate object it returns. Checks only read type flags and slots: overload resolution
// runs them for every candidate, so they never allocate, raise or call Python code.
#include "python_compat.hpp"

#include <quorl/python/converter/numeric_cast.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>

#include "converter/builtin_converters.hpp"

#include <complex>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

namespace quorl::python::converter {

std::wstring wstring_of_text(PyObject *text) {
    // The text's own length: a str subclass's __len__ may say anything (or raise).
    Py_ssize_t n = compat::unicode_length(text);
    if (n < 0)
        throw_error_already_set();
    std::wstring result(static_cast<std::size_t>(n), L' ');
    if (n != 0 && compat::unicode_as_wide(text, result.data(), n) == -1)
        throw_error_already_set();
    return result;
}

namespace {

// The slot variables: process-wide, each holding one conversion function.
PyObject *identity(PyObject *o) {
    Py_INCREF(o);
    return o;
}
PyObject *decode_with_default_encoding(PyObject *o) {
    return PyUnicode_FromEncodedObject(o, nullptr, nullptr);
}
// The object itself is the intermediate.
unaryfunc pass_through = identity;
// Bytes decoded with Python's default encoding and error handling.
unaryfunc decode_to_unicode = decode_with_default_encoding;
// Text encoded as UTF-8 bytes.
unaryfunc encode_to_utf8 = compat::string_to_bytes;

template <PyTypeObject *Type> PyTypeObject const *pytype_of() {
    return Type;
}

bool is_long(PyObject *o) {
    return compat::int_check(o);
}

// A float, read directly. A __float__ (reached through a subclass's nb_float slot) may return
// anything; reading a non-float as a float would read garbage, so it is refused as Python does.
double float_value(PyObject *intermediate) {
    if (!PyFloat_Check(intermediate)) {
        PyErr_Format(PyExc_TypeError, "__float__ returned non-float (type %.200s)",
                     Py_TYPE(intermediate)->tp_name);
        throw_error_already_set();
    }
    return PyFloat_AS_DOUBLE(intermediate);
}

unaryfunc *float_slot(PyObject *o) {
    PyNumberMethods *number = Py_TYPE(o)->tp_as_number;
    if (number && (is_long(o) || PyFloat_Check(o)))
        return &number->nb_float;
    return nullptr;
}

// Rules: a slot chooser, an extractor and the Python type the converter expects.

struct bool_rule {
    static unaryfunc *slot(PyObject *o) {
        return o == Py_None || compat::bool_source_check(o) ? &pass_through : nullptr;
    }
    static bool extract(PyObject *intermediate) {
        // An int subclass may define a raising __bool__: that is an error, not true.
        int truth = PyObject_IsTrue(intermediate);
        if (truth < 0)
            throw_error_already_set();
        return truth != 0;
    }
    static PyTypeObject const *pytype() { return &PyBool_Type; }
};

// The Python type of the widths that may exceed a C long: Python 2's `long`, where the narrower
// ones expect its `int` (one integer type in Python 3).
PyTypeObject *arbitrary_precision_int_type() {
    return &PyLong_Type;
}

// Integers: read with `read`, a C API reader that raises OverflowError outside the range of
// `Read` (the unsigned readers also for negative values), then narrowed to T; `type` is the
// Python type signatures name.
template <class T, class Read, Read (*read)(PyObject *),
          PyTypeObject *(*type)() = &compat::int_type>
struct int_rule {
    static unaryfunc *slot(PyObject *o) { return is_long(o) ? &pass_through : nullptr; }
    static T extract(PyObject *intermediate) {
        Read value = read(intermediate);
        if (value == static_cast<Read>(-1) && PyErr_Occurred())
            throw_error_already_set();
        return narrow<T>(value);
    }
    static PyTypeObject const *pytype() { return type(); }
};
template <class T> using signed_int_rule = int_rule<T, long, &compat::read_long>;
template <class T>
using unsigned_int_rule = int_rule<T, unsigned long, &compat::read_unsigned_long>;
using long_long_rule =
    int_rule<long long, long long, &compat::read_long_long, &arbitrary_precision_int_type>;
using unsigned_long_long_rule =
    int_rule<unsigned long long, unsigned long long, &compat::read_unsigned_long_long,
             &arbitrary_precision_int_type>;

// float.__float__ of an exact float is the float itself: it is read in place.
bool exact_float_slot(PyObject *o, unaryfunc *slot) {
    return PyFloat_CheckExact(o) && slot == &PyFloat_Type.tp_as_number->nb_float;
}

// Values out of the range of float become infinities, as IEEE conversion gives them.
template <class T> struct float_rule {
    static unaryfunc *slot(PyObject *o) { return float_slot(o); }
    static bool in_place(PyObject *o, unaryfunc *slot) { return exact_float_slot(o, slot); }
    static T extract_in_place(PyObject *o) { return static_cast<T>(PyFloat_AS_DOUBLE(o)); }
    static T extract(PyObject *intermediate) { return static_cast<T>(float_value(intermediate)); }
    static PyTypeObject const *pytype() { return &PyFloat_Type; }
};

template <class T> struct complex_rule {
    static unaryfunc *slot(PyObject *o) {
        return PyComplex_Check(o) ? &pass_through : float_slot(o);
    }
    static std::complex<T> extract(PyObject *intermediate) {
        if (PyComplex_Check(intermediate))
            return {static_cast<T>(PyComplex_RealAsDouble(intermediate)),
                    static_cast<T>(PyComplex_ImagAsDouble(intermediate))};
        return {static_cast<T>(float_value(intermediate)), T(0)};
    }
    static PyTypeObject const *pytype() { return &PyComplex_Type; }
};

struct wstring_rule {
    static unaryfunc *slot(PyObject *o) {
        if (PyUnicode_Check(o))
            return &pass_through;
        if (PyBytes_Check(o))
            return &decode_to_unicode;
        return nullptr;
    }
    static std::wstring extract(PyObject *intermediate) { return wstring_of_text(intermediate); }
    static PyTypeObject const *pytype() { return &PyUnicode_Type; }
};

PyTypeObject const *text_pytype() {
    return compat::text_type();
}

struct string_rule {
    // Bytes objects are not text and are not accepted.
    static unaryfunc *slot(PyObject *o) {
        return compat::string_source_check(o) ? &encode_to_utf8 : nullptr;
    }
    // ASCII text is its own UTF-8 form: copied straight from the object, with no bytes object.
    static bool in_place(PyObject *o, unaryfunc *) { return compat::string_in_place(o); }
    static std::string extract_in_place(PyObject *o) {
        return std::string(compat::string_data(o),
                           static_cast<std::size_t>(compat::string_size(o)));
    }
    static std::string extract(PyObject *intermediate) {
        return std::string(PyBytes_AS_STRING(intermediate),
                           static_cast<std::size_t>(PyBytes_GET_SIZE(intermediate)));
    }
    static PyTypeObject const *pytype() { return compat::text_type(); }
};

// Rules that can read some objects without calling the slot give in_place and extract_in_place.
template <class Rule, class = void> struct has_in_place : std::false_type {};
template <class Rule>
struct has_in_place<Rule, std::void_t<decltype(Rule::in_place(nullptr, nullptr))>>
    : std::true_type {};

template <class T, class Rule> struct unary_slot_converter {
    static void *check(PyObject *source) {
        unaryfunc *slot = Rule::slot(source);
        return slot && *slot ? slot : nullptr;
    }

    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        void *storage = storage_of<T>(data);
        if (data->result == &pass_through) {
            // The object itself is the intermediate: no need to take and drop a reference.
            new (storage) T(Rule::extract(source));
            data->result = storage;
            return;
        }
        if constexpr (has_in_place<Rule>::value) {
            if (Rule::in_place(source, static_cast<unaryfunc *>(data->result))) {
                new (storage) T(Rule::extract_in_place(source));
                data->result = storage;
                return;
            }
        }
        unaryfunc convert = *static_cast<unaryfunc *>(data->result);
        handle<> intermediate(convert(source));
        new (storage) T(Rule::extract(intermediate.get()));
        // Only now: if the extractor threw, nothing was built and the caller destroys nothing.
        data->result = storage;
    }

    static void install() { registry::insert(&check, &build, type_id<T>(), &Rule::pytype); }
};

// The UTF-8 form of a text object, for char and char const*. Text that has no UTF-8 form (lone
// surrogates) has no buffer to point into: not convertible, and no error is left pending.
void *char_buffer_locator(PyObject *source) {
    if (!compat::string_source_check(source))
        return nullptr;
    char const *text = compat::text_as_utf8(source, nullptr);
    if (!text) {
        PyErr_Clear();
        return nullptr;
    }
    return const_cast<char *>(text);
}

template <class T> PyObject *complex_to_python(void const *source) {
    auto const &x = *static_cast<std::complex<T> const *>(source);
    return PyComplex_FromDoubles(static_cast<double>(x.real()), static_cast<double>(x.imag()));
}

PyTypeObject const *complex_pytype() {
    return &PyComplex_Type;
}

} // namespace

void install_builtin_converters() {
    unary_slot_converter<bool, bool_rule>::install();
    unary_slot_converter<signed char, signed_int_rule<signed char>>::install();
    unary_slot_converter<unsigned char, unsigned_int_rule<unsigned char>>::install();
    unary_slot_converter<short, signed_int_rule<short>>::install();
    unary_slot_converter<unsigned short, unsigned_int_rule<unsigned short>>::install();
    unary_slot_converter<int, signed_int_rule<int>>::install();
    unary_slot_converter<unsigned int, unsigned_int_rule<unsigned int>>::install();
    unary_slot_converter<long, signed_int_rule<long>>::install();
    unary_slot_converter<unsigned long, unsigned_int_rule<unsigned long>>::install();
    unary_slot_converter<long long, long_long_rule>::install();
    unary_slot_converter<unsigned long long, unsigned_long_long_rule>::install();
    unary_slot_converter<float, float_rule<float>>::install();
    unary_slot_converter<double, float_rule<double>>::install();
    unary_slot_converter<long double, float_rule<long double>>::install();
    unary_slot_converter<std::complex<float>, complex_rule<float>>::install();
    unary_slot_converter<std::complex<double>, complex_rule<double>>::install();
    unary_slot_converter<std::complex<long double>, complex_rule<long double>>::install();
    registry::insert(&complex_to_python<float>, type_id<std::complex<float>>(), &complex_pytype);
    registry::insert(&complex_to_python<double>, type_id<std::complex<double>>(), &complex_pytype);
    registry::insert(&complex_to_python<long double>, type_id<std::complex<long double>>(),
                     &complex_pytype);
    registry::insert(&char_buffer_locator, type_id<char>(), &text_pytype);
    unary_slot_converter<std::wstring, wstring_rule>::install();
    unary_slot_converter<std::string, string_rule>::install();
}

} // namespace quorl::python::converter
