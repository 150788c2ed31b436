// User from-Python converters: by-value conversion of Python objects to a C++ type T.
#pragma once

#include <quorl/python/converter/registry.hpp>
#include <quorl/python/to_python_converter.hpp>

#include <new>
#include <type_traits>

namespace quorl::python {

// Where a new converter goes in T's list: tried after those already registered (the default, so
// existing conversions keep working as they did) or before them.
enum class converter_order { back, front };

// Converter provides
//   static bool convertible(PyObject*)   a side-effect-free test: no Python calls that could
//                                        raise, no allocation (it runs during overload
//                                        resolution);
//   static T convert(PyObject*)          the value (may throw; error_already_set with the Python
//                                        error set, or any C++ exception that is translated);
// and optionally `static PyTypeObject const* get_pytype()` for signatures.
template <class T, class Converter>
void from_python_converter(converter_order order = converter_order::back) {
    static_assert(std::is_same_v<T, std::remove_cv_t<std::remove_reference_t<T>>>,
                  "from_python_converter<T, C>: T is the bare value type");
    static_assert(std::is_invocable_r_v<bool, decltype(&Converter::convertible), PyObject *>,
                  "from_python_converter<T, C>: C needs static bool convertible(PyObject*)");
    static_assert(std::is_invocable_r_v<T, decltype(&Converter::convert), PyObject *>,
                  "from_python_converter<T, C>: C needs static T convert(PyObject*)");
    auto check = [](PyObject *source) -> void * {
        return Converter::convertible(source) ? source : nullptr;
    };
    auto build = [](PyObject *source, converter::rvalue_from_python_stage1_data *data) {
        void *storage = converter::storage_of<T>(data);
        new (storage) T(Converter::convert(source));
        data->result = storage;
    };
    auto pytype = converter::detail::pytype_of_converter<Converter>();
    if (order == converter_order::front)
        converter::registry::insert(+check, +build, type_id<T>(), pytype);
    else
        converter::registry::push_back(+check, +build, type_id<T>(), pytype);
}

} // namespace quorl::python
