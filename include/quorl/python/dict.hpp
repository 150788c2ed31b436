// dict: a value class over Python dictionaries; exact dictionaries take the concrete C API,
// subclasses their own (possibly overridden) methods.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/list.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/tuple.hpp>

namespace quorl::python {

class dict;

namespace detail {

class QUORL_PYTHON_DECL dict_base : public api::object {
public:
    void clear();
    // Exact: PyDict_Copy. Otherwise attr("copy")(), whose result is kept as returned.
    dict copy();
    // Exact: the item or None (a missing or unhashable key gives None, no error). Otherwise the
    // subclass's get, whose errors propagate.
    api::object get(api::object const &k) const;
    api::object get(api::object const &k, api::object const &d) const;
    // k in self, through "__contains__".
    bool has_key(api::object const &k) const;
    // Exact: new lists from the C API. Otherwise the attribute's result, kept as returned.
    list items() const;
    list keys() const;
    list values() const;
    // Forwarded by name; Python 3 dictionaries have no such attributes (AttributeError).
    api::object iteritems() const;
    api::object iterkeys() const;
    api::object itervalues() const;
    // attr("popitem")(), kept as returned.
    tuple popitem();
    api::object setdefault(api::object const &k);
    api::object setdefault(api::object const &k, api::object const &d);
    // Exact: PyDict_Update. Otherwise attr("update")(other).
    void update(api::object const &other);

    dict_base(dict_base const &) = default;
    dict_base(dict_base &&) = default;
    dict_base &operator=(dict_base const &) = default;
    dict_base &operator=(dict_base &&) = default;
    ~dict_base() = default;

protected:
    dict_base();                                 // {}
    explicit dict_base(api::object const &data); // dict(data)
    explicit dict_base(borrowed_reference_t *p) : api::object(p) {}
    explicit dict_base(new_reference_t *p) : api::object(p) {}
    explicit dict_base(new_non_null_reference_t *p) : api::object(p) {}

private:
    static new_reference_t *call(api::object const &data);
};

} // namespace detail

class dict : public detail::dict_base {
public:
    dict() = default;
    // dict(x) in Python: from a mapping or an iterable of pairs, converted from C++ first.
    template <class T, class = std::enable_if_t<detail::converts_to_wrapper_v<dict, T>>>
    explicit dict(T const &data) : dict_base(detail::object_arg(data)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit dict(detail::borrowed_reference_t *p) : dict_base(p) {}
    explicit dict(detail::new_reference_t *p) : dict_base(p) {}
    explicit dict(detail::new_non_null_reference_t *p) : dict_base(p) {}

    template <class K> api::object get(K const &k) const {
        return dict_base::get(detail::object_arg(k));
    }
    template <class K, class D> api::object get(K const &k, D const &d) const {
        return dict_base::get(detail::object_arg(k), detail::object_arg(d));
    }
    template <class K> bool has_key(K const &k) const {
        return dict_base::has_key(detail::object_arg(k));
    }
    template <class K> api::object setdefault(K const &k) {
        return dict_base::setdefault(detail::object_arg(k));
    }
    template <class K, class D> api::object setdefault(K const &k, D const &d) {
        return dict_base::setdefault(detail::object_arg(k), detail::object_arg(d));
    }
    template <class T> void update(T const &other) {
        dict_base::update(detail::object_arg(other));
    }
};

namespace converter {
template <>
struct object_manager_traits<dict> : pytype_object_manager_traits<&PyDict_Type, dict> {};
} // namespace converter

} // namespace quorl::python
