// objects::class_base: the non-template part of class_<T>, which creates, binds and registers the
// Python class of a C++ class and fills in its class-level attributes.
#pragma once

#include <quorl/python/object.hpp>
#include <quorl/python/type_id.hpp>

#include <cstddef>

namespace quorl::python {

namespace objects {

class QUORL_PYTHON_DECL class_base : public api::object {
public:
    // Creates the class `name` (types[0] is its C++ type, types[1..num_types) its direct bases in
    // declaration order, each already exposed), binds it into the current scope and registers it.
    // `doc` may be null. Throws error_already_set, registering nothing, when a step fails.
    class_base(char const *name, std::size_t num_types, type_info const *const types,
               char const *doc = nullptr);

    class_base(class_base const &) = default;
    class_base &operator=(class_base const &) = default;
    ~class_base();

    // Marks instances as picklable; with getstate_manages_dict also declares that the class's
    // __getstate__ covers the instance dictionary. An earlier true stays set.
    void enable_pickling_(bool getstate_manages_dict);

protected:
    // Bytes of in-instance storage each new object reserves for its first holder.
    void set_instance_size(std::size_t bytes);

    void add_property(char const *name, api::object const &fget, char const *doc);
    void add_property(char const *name, api::object const &fget, api::object const &fset,
                      char const *doc);

    void add_static_property(char const *name, api::object const &fget);
    void add_static_property(char const *name, api::object const &fget, api::object const &fset);

    void setattr(char const *name, api::object const &value);

    // Makes instantiation from Python raise RuntimeError.
    void def_no_init();

    // Replaces the class's own attribute `name` by a staticmethod around it.
    void make_method_static(char const *name);

    // Makes the class one that Python classes cannot derive from (TypeError at the class
    // statement).
    void make_final();
};

// A new reference to the class registered for `type`, or an empty handle. Creates no record.
QUORL_PYTHON_DECL handle<PyTypeObject> registered_class_object(type_info type);

// Makes the record of `dst` hold the class registered for `src` (no reference taken: the record
// of `src` keeps the class alive). Creates missing records.
QUORL_PYTHON_DECL void copy_class_object(type_info const &src, type_info const &dst);

} // namespace objects

namespace detail {
// The module name a class or enumeration created now in the current scope should carry: the
// scope's "__name__" for a module, else its "__module__" or "" (also outside any scope).
QUORL_PYTHON_DECL api::object scope_module_name();
} // namespace detail

} // namespace quorl::python
