// Attribute, item and slice proxies of api::object, and the unpacked-call proxies.
// A proxy caches nothing: every use reads or writes its target again.
#pragma once

#include <quorl/python/object_core.hpp>
#include <quorl/python/object_operators.hpp>
#include <quorl/python/object_protocol.hpp>

#include <utility>

namespace quorl::python {

namespace detail {
// A slice bound: an empty handle for an open end (from `_` or None), otherwise the bound's object.
struct slice_nil {};
// The type alone picks the branch, at compile time: `_` gives the empty handle, and any other
// bound is converted with as_object.
template <class T> inline handle<> slice_bound(T const &x) {
    if constexpr (std::is_same_v<T, slice_nil>)
        return handle<>();
    else {
        // `o` dies at the return, so the handle needs a reference of its own; borrowed() marks the
        // pointer as one whose count is not being handed over.
        api::object o = as_object(x);
        return handle<>(python::borrowed(o.ptr()));
    }
}
} // namespace detail

// `_` as a slice bound means "open": obj.slice(1, _) is obj[1:].
inline constexpr detail::slice_nil _{};

namespace api {

// The key is kept as a bare pointer, not a copy of the text, so the name must outlive the proxy. A
// string literal does.
struct attribute_policies {
    using key_type = char const *;
    static object get(object const &target, char const *key) { return getattr(target, key); }
    static void set(object const &target, char const *key, object const &value) {
        setattr(target, key, value);
    }
    static void del(object const &target, char const *key) { delattr(target, key); }
};
// Here the proxy holds the name as an object, so it depends on no C++ buffer staying alive.
struct object_attribute_policies {
    using key_type = object;
    static object get(object const &target, object const &key) { return getattr(target, key); }
    static void set(object const &target, object const &key, object const &value) {
        setattr(target, key, value);
    }
    static void del(object const &target, object const &key) { delattr(target, key); }
};
struct item_policies {
    using key_type = object;
    static object get(object const &target, object const &key) { return getitem(target, key); }
    static void set(object const &target, object const &key, object const &value) {
        setitem(target, key, value);
    }
    static void del(object const &target, object const &key) { delitem(target, key); }
};
// An empty handle in the pair means that side is open, and it is passed on as it is: the key of
// obj.slice(1, _) is {1, empty}.
struct slice_policies {
    using key_type = std::pair<handle<>, handle<>>;
    static object get(object const &target, key_type const &key) {
        return getslice(target, key.first, key.second);
    }
    static void set(object const &target, key_type const &key, object const &value) {
        setslice(target, key.first, key.second, value);
    }
    static void del(object const &target, key_type const &key) {
        delslice(target, key.first, key.second);
    }
};

// Names a place in a Python object: a target plus a key, with Policies supplying the read, write
// and delete for that kind of place. Operations are const, assignment included, because they
// change the target and leave the proxy's own members alone.
template <class Policies> class proxy {
public:
    using key_type = typename Policies::key_type;

    proxy(object const &target, key_type key) : m_target(target), m_key(std::move(key)) {}
    // Copying gives a second proxy for the same place and touches nothing in Python, whereas
    // assignment to a proxy writes to its target.
    proxy(proxy const &) = default;

    // Reads the target.
    object get() const { return Policies::get(m_target, m_key); }
    // The read happens at this conversion. `object o = a.attr("x")` fixes the value now, while
    // `auto p = a.attr("x")` keeps a proxy that reads at each use.
    operator object() const { return get(); }

    // Writes the target; returns the proxy so chains like a.attr("x") = b.attr("y") = 1 work.
    proxy const &operator=(proxy const &rhs) const {
        // This overload has to exist beside the template: a template is never a copy assignment,
        // so the implicit one would replace m_target and m_key and write nothing to Python.
        Policies::set(m_target, m_key, rhs.get());
        return *this;
    }
    // Takes plain C++ values, objects, and proxies with other policies, as in a["k"] =
    // b.attr("y").
    template <class T> proxy const &operator=(T const &rhs) const {
        Policies::set(m_target, m_key, detail::as_object(rhs));
        return *this;
    }
    void del() const { Policies::del(m_target, m_key); }

    // The callable is read afresh for each call. A lone `*args`, or `*args, **kwargs`, prefers the
    // two non-template overloads below; other mixtures come here.
    template <class... A> object operator()(A const &...args) const { return get()(args...); }
    // Only declared here, as args_proxy and kwds_proxy are defined further down.
    object operator()(detail::args_proxy const &a) const;
    object operator()(detail::args_proxy const &a, detail::kwds_proxy const &k) const;

    // The outer place is read now and only the last step stays lazy: in a.attr("b").attr("c"), a.b
    // is fetched while the chain is built, so rebinding a.b later does not affect the resulting
    // proxy.
    proxy<attribute_policies> attr(char const *name) const { return get().attr(name); }
    template <class K> proxy<item_policies> operator[](K const &key) const { return get()[key]; }
    template <class B, class E> proxy<slice_policies> slice(B const &b, E const &e) const {
        return get().slice(b, e);
    }

    // Tests the truth of the value read, not whether the attribute or item exists.
    explicit operator bool() const { return static_cast<bool>(get()); }
    bool operator!() const { return !get(); }
    template <class T> bool contains(T const &x) const { return get().contains(x); }

    // In-place operators read, combine, and write back.
    template <class R> proxy const &operator+=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a += b; });
    }
    template <class R> proxy const &operator-=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a -= b; });
    }
    template <class R> proxy const &operator*=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a *= b; });
    }
    template <class R> proxy const &operator/=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a /= b; });
    }
    template <class R> proxy const &operator%=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a %= b; });
    }
    template <class R> proxy const &operator<<=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a <<= b; });
    }
    template <class R> proxy const &operator>>=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a >>= b; });
    }
    template <class R> proxy const &operator&=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a &= b; });
    }
    template <class R> proxy const &operator^=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a ^= b; });
    }
    template <class R> proxy const &operator|=(R const &rhs) const {
        return update(rhs, [](object &a, object const &b) { a |= b; });
    }

private:
    // Shared by the in-place operators. With d["n"] equal to 5, d["n"] += 3 reads 5, turns the
    // local value into 8 and stores 8 under "n". Without the final set, an operator that yields a
    // new object, as for int, would change only the local. If the operator throws, nothing is
    // written back.
    template <class R, class Op> proxy const &update(R const &rhs, Op op) const {
        object value = get();
        op(value, detail::as_object(rhs));
        Policies::set(m_target, m_key, value);
        return *this;
    }

    // Held by value, so the target stays alive even when the proxy came from a temporary.
    object m_target;
    key_type m_key;
};

inline proxy<attribute_policies> object::attr(char const *name) const {
    return {*this, name};
}
inline proxy<object_attribute_policies> object::attr(object const &name) const {
    return {*this, name};
}
// The key is converted once, here, so changing the C++ variable afterwards does not move the proxy
// to another item.
template <class K> inline proxy<item_policies> object::operator[](K const &key) const {
    return {*this, detail::as_object(key)};
}
template <class B, class E>
inline proxy<slice_policies> object::slice(B const &b, E const &e) const {
    return {*this, {detail::slice_bound(b), detail::slice_bound(e)}};
}

} // namespace api

namespace detail {

// The positional tuple of an unpacked call: *obj.
class args_proxy {
public:
    explicit args_proxy(api::object value) : m_value(std::move(value)) {}
    api::object const &value() const noexcept { return m_value; }
    // **obj: the keyword dictionary of an unpacked call.
    kwds_proxy operator*() const;

private:
    api::object m_value;
};

// Wraps one object just as args_proxy does; the separate type is what lets overloads and
// call_part_of tell `**m` from `*x`.
class kwds_proxy {
public:
    explicit kwds_proxy(api::object value) : m_value(std::move(value)) {}
    api::object const &value() const noexcept { return m_value; }

private:
    api::object m_value;
};

// C++ has no `**` operator, so `**obj` parses as *(*obj): the first star makes an args_proxy, and
// this second one rewraps the same object as keywords.
inline kwds_proxy args_proxy::operator*() const {
    return kwds_proxy(m_value);
}

// These specialisations must be visible before the trait is first used with the two proxy types,
// since the order check and the argument dispatch below both rely on it.
template <>
struct call_part_of<args_proxy>
    : std::integral_constant<call_part, call_part::unpacked_positional> {};
template <>
struct call_part_of<kwds_proxy> : std::integral_constant<call_part, call_part::unpacked_keywords> {
};

// The arguments of one call from C++ with keywords or unpacking, gathered in order, then the call.
// Python's own rules apply: `*x` takes any iterable, `**m` any mapping with string keys, and a
// keyword given twice is a TypeError naming the callable, before anything is called.
class QUORL_PYTHON_DECL call_builder {
public:
    explicit call_builder(api::object const &callable);
    // A copy would refer to the same Python list and dict, so arguments added to one builder would
    // show up in the other.
    call_builder(call_builder const &) = delete;
    call_builder &operator=(call_builder const &) = delete;

    void add(api::object const &positional);
    void add(args_proxy const &unpacked);
    void add(kwds_proxy const &unpacked);
    // A keyword argument: `value` null (with `why` a str or null) when its value was not given or
    // could not be converted.
    void add_keyword(char const *name, PyObject *value, PyObject *why);
    api::object call() const;

private:
    void add_keyword(PyObject *name, PyObject *value);

    api::object m_callable;
    api::object m_positional; // a list
    api::object m_keywords;   // a dict, or None until the first keyword
};

// Walks the argument kinds from left to right at compile time. (positional, keyword, `*x`) passes,
// as Python allows f(1, k=2, *x); (keyword, positional) fails at its second entry. The array takes
// its length from the pack, so at least one argument type is required.
template <class... A> constexpr bool in_python_order() {
    constexpr call_part parts[] = {call_part_of<std::decay_t<A>>::value...};
    bool keywords_seen = false, mapping_seen = false;
    for (call_part p : parts) {
        if (p == call_part::positional && (keywords_seen || mapping_seen))
            return false;
        // An earlier plain keyword does not matter here; only an earlier `**m` rules out `*x`.
        if (p == call_part::unpacked_positional && mapping_seen)
            return false;
        // Updated after the tests, so an argument is judged only against those before it.
        keywords_seen = keywords_seen || p == call_part::keyword;
        mapping_seen = mapping_seen || p == call_part::unpacked_keywords;
    }
    return true;
}

template <class T> inline void add_call_argument(call_builder &builder, T const &x) {
    constexpr call_part part = call_part_of<std::decay_t<T>>::value;
    if constexpr (part == call_part::positional) {
        // An object, or a type derived from it, is passed by reference as its base, which selects
        // the positional add without a conversion.
        if constexpr (is_object_v<T>)
            builder.add(static_cast<api::object const &>(x));
        else
            builder.add(as_object(x));
    } else if constexpr (part == call_part::keyword) {
        x.add_to(builder);
    } else {
        // The static type picks the args_proxy or the kwds_proxy overload of add.
        builder.add(x);
    }
}

// The comma fold adds arguments strictly from left to right, which keeps positional order. If
// converting one throws, the call is never made and the builder releases what it gathered.
template <class... A> api::object call_with_syntax(api::object const &callable, A const &...args) {
    static_assert(in_python_order<A...>(),
                  "arguments of a call follow Python's order: positional values and *args "
                  "first, then arg(\"name\") = value keywords and **kwargs; *args cannot follow "
                  "**kwargs");
    call_builder builder(callable);
    (add_call_argument(builder, args), ...);
    return builder.call();
}

} // namespace detail

namespace api {

// Only wraps the object; nothing is iterated or checked until the call.
inline detail::args_proxy object::operator*() const {
    return detail::args_proxy(*this);
}

// PyObject_Call with the tuple and dictionary; the tuple must be a tuple, as in Python.
QUORL_PYTHON_DECL object call_unpacked(object const &callable, object const &args,
                                       object const *kwds);

// Goes straight to call_unpacked without a call_builder, so the value must already be a tuple,
// while `*x` mixed with other arguments may be any iterable.
inline object object::operator()(detail::args_proxy const &a) const {
    return call_unpacked(*this, a.value(), nullptr);
}
// The pointer refers to the object inside `k`, which outlives this call, so no copy is needed.
inline object object::operator()(detail::args_proxy const &a, detail::kwds_proxy const &k) const {
    return call_unpacked(*this, a.value(), &k.value());
}
// Reads the callable from its place, then uses the object overload above, so the same tuple rule
// applies.
template <class P> inline object proxy<P>::operator()(detail::args_proxy const &a) const {
    return get()(a);
}
template <class P>
inline object proxy<P>::operator()(detail::args_proxy const &a,
                                   detail::kwds_proxy const &k) const {
    return get()(a, k);
}

} // namespace api
} // namespace quorl::python
