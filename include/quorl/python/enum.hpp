// enum_<E>: exposes a C++ enumeration (plain or scoped) as a Python int subclass with named
// values.
#pragma once

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/docstring_options.hpp>
#include <quorl/python/object/enum_base.hpp>
#include <quorl/python/type_id.hpp>

#include <new>
#include <type_traits>

namespace quorl::python {

template <class E> class enum_ : public objects::enum_base {
    static_assert(std::is_enum_v<E>, "enum_<E> exposes enumerations; use class_<T> for classes");

public:
    // Creates the class `name` in the current scope; `doc` may be null.
    explicit enum_(char const *name, char const *doc = nullptr)
        : enum_base(name, &to_python_value, &convertible, &construct, type_id<E>(),
                    docstring_options::user_doc(doc)) {}

    // Adds the enumerator `name`. A second name for the same value is an alias; the value keeps
    // the later name as the one conversions from C++ return.
    enum_ &value(char const *name, E v) {
        add_value(name, static_cast<long>(v));
        return *this;
    }

    // Copies every named enumerator into the enclosing scope.
    enum_ &export_values() {
        enum_base::export_values();
        return *this;
    }

private:
    static PyTypeObject *class_object() {
        return converter::registered<E>::converters.m_python_class;
    }

    static PyObject *to_python_value(void const *x) {
        return enum_base::to_python(class_object(), static_cast<long>(*static_cast<E const *>(x)));
    }

    // Only values of this enumeration convert: a plain int (or another enumeration) does not.
    static void *convertible(PyObject *source) {
        PyTypeObject *cls = class_object();
        return cls && PyObject_TypeCheck(source, cls) ? source : nullptr;
    }

    static void construct(PyObject *source, converter::rvalue_from_python_stage1_data *data) {
        void *storage = converter::storage_of<E>(data);
        // An instance of the class is an int, so PyLong_AsLong cannot raise except on overflow of
        // a value made from Python beyond the range of long; that error propagates.
        long v = compat::read_long(source);
        if (v == -1 && PyErr_Occurred())
            throw_error_already_set();
        new (storage) E(static_cast<E>(v));
        data->result = storage;
    }
};

} // namespace quorl::python
