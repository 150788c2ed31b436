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

} // namespace converter::detail

// Registered after Target's existing converters: a Target parameter then also accepts whatever
// converts to Source, the value being Target(source_value).
template <class Source, class Target> void implicitly_convertible() {
    static_assert(std::is_convertible_v<Source const &, Target>,
                  "implicitly_convertible<S, T>: a T must be constructible from an S");
    using conv = converter::detail::implicit_converter<Source, Target>;
    converter::registry::push_back(&conv::check, &conv::build, type_id<Target>(), &conv::pytype);
}

} // namespace quorl::python
