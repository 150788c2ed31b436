// implicitly_convertible<Source, Target>(): Python objects that convert to Source convert to
// Target.
#pragma once

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/registered.hpp>

#include <new>
#include <type_traits>

namespace quorl::python {

namespace converter::detail {

template <class Source, class Target> struct implicit_converter {
    static void *check(PyObject *source) {
        // Guarded: converters that convert by way of each other cannot recurse forever.
        return implicit_rvalue_convertible_from_python(source, registered<Source>::converters)
                   ? source
                   : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        rvalue_arg_from_python<Source> get_source(source);
        Source const &value = get_source(); // raises the rvalue TypeError if Source cannot be had
        void *storage = storage_of<Target>(data);
        new (storage) Target(value);
        data->result = storage;
    }
    static PyTypeObject const *pytype() {
        return registered<Source>::converters.expected_from_python_type();
    }
};

// A pointer source: an object holding a B (a wrapped instance of B or of a class derived from
// it) converts to Target(B*), the pointer to that very object. None does not convert: a Target
// made from a null pointer is rarely meant.
template <class Pointee, class Target> struct implicit_converter<Pointee *, Target> {
    using bare = std::remove_cv_t<Pointee>;
    static void *check(PyObject *source) {
        return source != Py_None && get_lvalue_from_python(source, registered<bare>::converters)
                   ? source
                   : nullptr;
    }
    static void build(PyObject *source, rvalue_from_python_stage1_data *data) {
        void *found = get_lvalue_from_python(source, registered<bare>::converters);
        if (!found)
            throw_no_pointer_from_python(source, registered<bare>::converters);
        void *storage = storage_of<Target>(data);
        new (storage) Target(static_cast<Pointee *>(found));
        data->result = storage;
    }
    static PyTypeObject const *pytype() {
        return registered<bare>::converters.expected_from_python_type();
    }
};

} // namespace converter::detail

// Registered after Target's existing converters: a Target parameter then also accepts whatever
// converts to Source, the value being Target(source_value). With a pointer source,
// implicitly_convertible<B*, T>(), an instance of the wrapped class B (or of a class derived from
// it) converts to T(pointer to the instance's own B); T must not keep that pointer beyond the
// call, since the instance may die afterwards.
template <class Source, class Target> void implicitly_convertible() {
    static_assert(std::is_convertible_v<Source const &, Target>,
                  "implicitly_convertible<S, T>: a T must be constructible from an S");
    static_assert(!std::is_pointer_v<Source> ||
                      std::is_class_v<std::remove_cv_t<std::remove_pointer_t<Source>>>,
                  "implicitly_convertible<S*, T>: S must be a class exposed with class_<S>; "
                  "a pointer to a built-in type has no Python object to point into");
    static_assert(!std::is_pointer_v<Target>,
                  "implicitly_convertible<S, T*>: a pointer target would point into a temporary; "
                  "make T itself the target");
    using conv = converter::detail::implicit_converter<Source, Target>;
    converter::registry::push_back(&conv::check, &conv::build, type_id<Target>(), &conv::pytype);
}

} // namespace quorl::python
