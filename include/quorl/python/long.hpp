// long_: a value class over Python integers.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>

namespace quorl::python {

namespace detail {

class QUORL_PYTHON_DECL long_base : public api::object {
public:
    long_base(long_base const &) = default;
    long_base(long_base &&) = default;
    long_base &operator=(long_base const &) = default;
    long_base &operator=(long_base &&) = default;
    ~long_base() = default;

protected:
    long_base();                                                  // int()
    explicit long_base(api::object const &value);                 // int(value)
    long_base(api::object const &value, api::object const &base); // int(value, base)
    explicit long_base(borrowed_reference_t *p) : api::object(p) {}
    explicit long_base(new_reference_t *p) : api::object(p) {}
    explicit long_base(new_non_null_reference_t *p) : api::object(p) {}

private:
    static new_reference_t *call(api::object const &value);
    static new_reference_t *call(api::object const &value, api::object const &base);
};

} // namespace detail

class long_ : public detail::long_base {
public:
    long_() = default;
    // int(x) and int(text, base) in Python, the arguments converted from C++ first: long_(12),
    // long_(py::str("ff"), 16). Text that is no number raises ValueError. A char is the number it
    // holds, as in C++: long_('a') is 97.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<long_, T>>>
    explicit long_(T const &value) : long_base(detail::object_arg(value)) {}
    explicit long_(char value) : long_base(api::object(static_cast<int>(value))) {}
    template <class T, class U>
    long_(T const &value, U const &base)
        : long_base(detail::object_arg(value), detail::object_arg(base)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit long_(detail::borrowed_reference_t *p) : long_base(p) {}
    explicit long_(detail::new_reference_t *p) : long_base(p) {}
    explicit long_(detail::new_non_null_reference_t *p) : long_base(p) {}
};

namespace converter {
template <>
struct object_manager_traits<long_> : pytype_object_manager_traits<&PyLong_Type, long_> {};
} // namespace converter

} // namespace quorl::python
