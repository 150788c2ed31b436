// objects::enum_base: the non-template part of enum_<E>, which exposes a C++ enumeration as a
// Python class derived from int whose named values carry their names.
#pragma once

#include <quorl/python/object.hpp>
#include <quorl/python/type_id.hpp>

namespace quorl::python {

namespace converter {
struct rvalue_from_python_stage1_data;
}

namespace objects {

class QUORL_PYTHON_DECL enum_base : public api::object {
public:
    enum_base(enum_base const &) = default;
    enum_base &operator=(enum_base const &) = default;
    ~enum_base();

protected:
    using to_python_function = PyObject *(*)(void const *);
    using convertible_function = void *(*)(PyObject *);
    using constructor_function = void (*)(PyObject *, converter::rvalue_from_python_stage1_data *);

    // Creates the enumeration class `name`, binds it into the current scope and registers it
    // and both converters for `id`. `doc` may be null.
    enum_base(char const *name, to_python_function to_python, convertible_function convertible,
              constructor_function construct, type_info id, char const *doc = nullptr);

    // Adds the enumerator `name` with number `value`; a later name for the same number becomes
    // the one to_python returns.
    void add_value(char const *name, long value);

    // Copies every named enumerator into the current scope.
    void export_values();

    // A new reference to the value of `type` numbered `value`: the named one when it exists,
    // otherwise a new unnamed value.
    static PyObject *to_python(PyTypeObject *type, long value);
};

} // namespace objects
} // namespace quorl::python
