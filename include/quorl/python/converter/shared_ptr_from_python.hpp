// From-Python conversion to std::shared_ptr<T>: shares ownership with the Python object.
#pragma once

#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/shared_ptr_deleter.hpp>

#include <memory>
#include <new>

namespace quorl::python::converter {

// An empty-pointer owner whose deleter holds a new reference to `source` and releases it when the
// last copy goes (through shared_ptr_deleter). Out of line: one copy of the control block's code
// in the runtime instead of one in every module.
QUORL_PYTHON_DECL std::shared_ptr<void> shared_ownership_of(PyObject *source);

// Any object that holds a T (and None, as an empty pointer) converts to std::shared_ptr<T>. The
// pointer's deleter keeps a reference to the Python object, so the T lives while any copy does.
// Instances that hold a std::shared_ptr<T> themselves are found first by the instance search and
// copied, sharing the original ownership.
template <class T> struct shared_ptr_from_python {
    static void ensure_registered() {
        static bool const once =
            (registry::insert(&convertible, &construct, type_id<std::shared_ptr<T>>(), &pytype),
             true);
        (void)once;
    }

    static void *convertible(PyObject *source) {
        if (source == Py_None)
            return source;
        return get_lvalue_from_python(source, registered<T>::converters);
    }

    static void construct(PyObject *source, rvalue_from_python_stage1_data *data) {
        void *storage = storage_of<std::shared_ptr<T>>(data);
        if (source == Py_None) {
            new (storage) std::shared_ptr<T>();
        } else {
            new (storage)
                std::shared_ptr<T>(shared_ownership_of(source), static_cast<T *>(data->result));
        }
        data->result = storage;
    }

    static PyTypeObject const *pytype() {
        return registered<T>::converters.expected_from_python_type();
    }
};

} // namespace quorl::python::converter
