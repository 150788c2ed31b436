// The opt-in numbers protocol: converters after the built-in ones for objects with __index__
// (integers) and __float__ or __index__ (floating point).
#include "python_compat.hpp"

#include <quorl/python/converter/builtin_arguments.hpp>
#include <quorl/python/converter/registry.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>
#include <quorl/python/numbers.hpp>
#include <quorl/python/type_id.hpp>

#include <new>
#include <type_traits>

namespace quorl::python {

namespace converter {
namespace {

// ints and floats (and their subclasses) are the built-in converters' objects: never taken here.
bool is_builtin_number(PyObject *o) noexcept {
    return PyLong_Check(o) || PyFloat_Check(o);
}

template <class T> struct index_converter {
    static void *check(PyObject *source) {
        return !is_builtin_number(source) && PyIndex_Check(source) ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        handle<> index(PyNumber_Index(source));
        void *storage = storage_of<T>(data);
        new (storage) T(builtin_value<T>(index.get()));
        data->result = storage;
    }
    static void install() { registry::push_back(&check, &build, type_id<T>()); }
};

template <class T> struct float_converter {
    static void *check(PyObject *source) {
        if (is_builtin_number(source))
            return nullptr;
        PyNumberMethods *number = Py_TYPE(source)->tp_as_number;
        return number && (number->nb_float || number->nb_index) ? source : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        handle<> value(PyNumber_Float(source));
        void *storage = storage_of<T>(data);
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
}

} // namespace quorl::python
