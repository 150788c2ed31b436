// none and ellipsis: value classes over Python's two singletons, None and Ellipsis (`...`).
#pragma once

#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {
QUORL_PYTHON_DECL bool is_none(PyObject *o) noexcept;
QUORL_PYTHON_DECL bool is_ellipsis(PyObject *o) noexcept;
// type(None) and type(Ellipsis), for signatures.
QUORL_PYTHON_DECL PyTypeObject const *none_type() noexcept;
QUORL_PYTHON_DECL PyTypeObject const *ellipsis_type() noexcept;
QUORL_PYTHON_DECL PyObject *none_python_name();
QUORL_PYTHON_DECL borrowed_reference_t *ellipsis_reference() noexcept;
} // namespace detail

// None. A parameter of this type admits None only, and signatures show it as None.
class none : public api::object {
public:
    none() = default;
    explicit none(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit none(detail::new_reference_t *p) : api::object(p) {}
    explicit none(detail::new_non_null_reference_t *p) : api::object(p) {}
};

// Ellipsis, the value of `...`. A parameter of this type admits Ellipsis only.
class ellipsis : public api::object {
public:
    ellipsis() : api::object(detail::ellipsis_reference()) {}
    explicit ellipsis(detail::borrowed_reference_t *p) : api::object(p) {}
    explicit ellipsis(detail::new_reference_t *p) : api::object(p) {}
    explicit ellipsis(detail::new_non_null_reference_t *p) : api::object(p) {}
};

namespace converter {
template <> struct object_manager_traits<none> {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *source) noexcept { return python::detail::is_none(source); }
    static none borrow(PyObject *source) { return none(python::borrowed(source)); }
    static PyTypeObject const *get_pytype() noexcept { return python::detail::none_type(); }
    static PyObject *python_name() { return python::detail::none_python_name(); }
};
template <> struct object_manager_traits<ellipsis> {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *source) noexcept { return python::detail::is_ellipsis(source); }
    static ellipsis borrow(PyObject *source) { return ellipsis(python::borrowed(source)); }
    static PyTypeObject const *get_pytype() noexcept { return python::detail::ellipsis_type(); }
};
} // namespace converter

} // namespace quorl::python
