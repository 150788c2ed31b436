// The opt-in numbers protocol: converters after the built-in ones for objects with __index__ or
// only __int__ (integers), __float__ or __index__ (floating point), __complex__, __float__ or
// __index__ (complex), and what an integer takes or only __bool__ (bool).
#include "python_compat.hpp"

#include <quorl/python/converter/builtin_arguments.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/numbers.hpp>
#include <quorl/python/type_id.hpp>

#include <complex>
#include <new>
#include <type_traits>

namespace quorl::python {

namespace converter {
namespace {

// ints and floats (and their subclasses) are the built-in converters' objects: never taken here.
bool is_builtin_number(PyObject *o) noexcept {
    return compat::int_check(o) || PyFloat_Check(o);
}

// An integer-like object: __index__, or __int__ without __float__ (float-like objects, which
// __int__ would truncate, are refused as floats are).
bool is_integer_like(PyObject *o) noexcept {
    PyNumberMethods const *number = Py_TYPE(o)->tp_as_number;
    return PyIndex_Check(o) || (number && number->nb_int && !number->nb_float);
}

template <class T> struct index_converter {
    static void *check(PyObject *source) {
        return !is_builtin_number(source) && is_integer_like(source) ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        handle<> index(PyIndex_Check(source) ? PyNumber_Index(source) : PyNumber_Long(source));
        void *storage = storage_of<T>(data);
        new (storage) T(builtin_value<T>(index.get()));
        data->result = storage;
    }
    static void install() { registry::push_back(&check, &build, type_id<T>()); }
};

// bool: what an integer parameter takes (np.bool_, np.int64; true when the index is not 0), or
// an object with __bool__ that is not float-like.
struct bool_converter {
    static void *check(PyObject *source) {
        if (source == Py_None || is_builtin_number(source) || PyComplex_Check(source))
            return nullptr;
        PyNumberMethods const *number = Py_TYPE(source)->tp_as_number;
        return is_integer_like(source) || (compat::has_bool_slot(number) && !number->nb_float)
                   ? source
                   : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        int truth;
        if (compat::has_bool_slot(Py_TYPE(source)->tp_as_number)) {
            truth = PyObject_IsTrue(source);
        } else {
            handle<> index(PyIndex_Check(source) ? PyNumber_Index(source) : PyNumber_Long(source));
            truth = PyObject_IsTrue(index.get());
        }
        if (truth < 0)
            throw_error_already_set();
        void *storage = storage_of<bool>(data);
        new (storage) bool(truth != 0);
        data->result = storage;
    }
    static void install() { registry::push_back(&check, &build, type_id<bool>()); }
};

// complex: __complex__, or what a floating-point parameter takes.
template <class T> struct complex_converter {
    static void *check(PyObject *source) {
        if (is_builtin_number(source) || PyComplex_Check(source))
            return nullptr;
        PyNumberMethods const *number = Py_TYPE(source)->tp_as_number;
        if (PyIndex_Check(source) || (number && number->nb_float))
            return source;
        // __complex__ has no slot: looked up on the type, which runs no code of the object.
        int const has =
            PyObject_HasAttrString(reinterpret_cast<PyObject *>(Py_TYPE(source)), "__complex__");
        return has > 0 ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        Py_complex const value = PyComplex_AsCComplex(source);
        if (value.real == -1.0 && PyErr_Occurred())
            throw_error_already_set();
        void *storage = storage_of<std::complex<T>>(data);
        new (storage) std::complex<T>(static_cast<T>(value.real), static_cast<T>(value.imag));
        data->result = storage;
    }
    static void install() { registry::push_back(&check, &build, type_id<std::complex<T>>()); }
};

template <class T> struct float_converter {
    static void *check(PyObject *source) {
        if (is_builtin_number(source))
            return nullptr;
        PyNumberMethods *number = Py_TYPE(source)->tp_as_number;
        // An index slot alone is enough, because PyNumber_Float falls back to __index__ when there
        // is no __float__.
        return number && (number->nb_float || number->nb_index) ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        handle<> value(PyNumber_Float(source));
        void *storage = storage_of<T>(data);
        // Every target goes through double: float is narrowed from it, and long double gains no
        // precision beyond it.
        new (storage) T(static_cast<T>(PyFloat_AsDouble(value.get())));
        data->result = storage;
    }
    static void install() { registry::push_back(&check, &build, type_id<T>()); }
};

bool number_protocol_enabled = false;

} // namespace
} // namespace converter

void enable_number_protocol() {
    using namespace converter;
    if (number_protocol_enabled)
        return;
    number_protocol_enabled = true;
    index_converter<signed char>::install();
    index_converter<unsigned char>::install();
    index_converter<short>::install();
    index_converter<unsigned short>::install();
    index_converter<int>::install();
    index_converter<unsigned int>::install();
    index_converter<long>::install();
    index_converter<unsigned long>::install();
    index_converter<long long>::install();
    index_converter<unsigned long long>::install();
    float_converter<float>::install();
    float_converter<double>::install();
    float_converter<long double>::install();
    complex_converter<float>::install();
    complex_converter<double>::install();
    complex_converter<long double>::install();
    bool_converter::install();
}

} // namespace quorl::python
