// type: a value class over Python type objects; type::of(obj) and type::of<T>().
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/str.hpp>
#include <quorl/python/type_id.hpp>

#include <type_traits>

namespace quorl::python {

class type;

namespace detail {
// The type object `t` (borrowed), or TypeError naming the C++ type when it is null: the C++ type
// has no Python type (a class not exposed yet, api::object itself).
QUORL_PYTHON_DECL borrowed_reference_t *type_or_refuse(PyTypeObject const *t, type_info cpp_type);
QUORL_PYTHON_DECL borrowed_reference_t *type_of_object(api::object const &o) noexcept;
// PyObject_IsSubclass; -1 throws error_already_set.
QUORL_PYTHON_DECL bool is_subclass(api::object const &derived, api::object const &base);
} // namespace detail

class type : public api::object {
public:
    // type(obj) in Python: the type of any object.
    static type of(api::object const &o) { return type(detail::type_of_object(o)); }
    // The Python type a C++ type converts to: the class exposed for it, int for the integers,
    // str for std::string, list for list, ...; TypeError when it has none.
    template <class T> static type of() {
        using bare = std::remove_cv_t<std::remove_reference_t<T>>;
        return type(detail::type_or_refuse(converter::detail::value_to_python<bare>::pytype(),
                                           type_id<bare>()));
    }

    // __name__.
    str name() const { return str(attr("__name__")); }
    // issubclass(self, base): base may be a type or a tuple of types.
    bool is_subclass_of(api::object const &base) const { return detail::is_subclass(*this, base); }

    // Adoption as by api::object; the referent is not checked.
    explicit type(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit type(detail::new_reference_t *p) : api::object(p) {}
    explicit type(detail::new_non_null_reference_t *p) : api::object(p) {}
};

namespace converter {
template <>
struct object_manager_traits<type> : pytype_object_manager_traits<&PyType_Type, type> {};
} // namespace converter

} // namespace quorl::python
