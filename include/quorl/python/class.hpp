// class_<T, extras...>: exposes a C++ class as a Python class. The template turns the class's
// declarations into registrations (converters, casts, instance size) and function objects, and
// hands everything else to objects::class_base.
#pragma once

#include <quorl/python/def.hpp>
#include <quorl/python/extract.hpp>
#include <quorl/python/init.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/object/class_base.hpp>
#include <quorl/python/object/class_metadata.hpp>
#include <quorl/python/operators.hpp>
#include <quorl/python/pickle_support.hpp>
#include <quorl/python/scope.hpp>
#include <quorl/python/str.hpp>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorl::python {

namespace detail {

// class_::def_buffer's work, defined in quorl/python/buffer.hpp.
template <class C, class F> void define_buffer(PyObject *cls, F &&f);

// Binds `f` into the class `cls` under `name` through the ordinary binding (overload chaining,
// the operator fallback, docstrings), exactly as def() binds into a module.
template <class F, class... Extras>
void def_in_class(api::object const &cls, char const *name, F &&f, Extras &&...extras) {
    def_into(cls.ptr(), name, std::forward<F>(f), std::forward<Extras>(extras)...);
}

// A function object for `f` named `name` in `cls` and bound nowhere: the getters and setters of
// properties. Errors name it as the class's `name`; it never joins the overloads of a method.
template <class F, class... Extras>
inline api::object class_function(api::object const &cls, char const *name, F f,
                                  Extras const &...) {
    using policies = typename find_policies<Extras...>::type;
    using signature = typename checked_signature<F>::type;
    return class_accessor(cls, name, objects::new_caller<signature>(std::move(f), policies()));
}

// A member function of a base class C of T, bound in class_<T>, takes T as self: the object is
// then found as a T (and converted to C by the compiler), so C need not be exposed at all.
template <class T, class F> struct as_member_of {
    static F adapt(F f) { return f; }
};
#define QUORL_PYTHON_ADAPT_MEMBER(qualifiers, self)                                               \
    template <class T, class R, class C, class... A>                                              \
    struct as_member_of<T, R (C::*)(A...) qualifiers> {                                           \
        using F = R (C::*)(A...) qualifiers;                                                      \
        static auto adapt(F f) {                                                                  \
            if constexpr (std::is_same_v<C, T> || !std::is_base_of_v<C, T>)                       \
                return f;                                                                         \
            else                                                                                  \
                return [f](self s, A... a) -> R { return (s.*f)(std::forward<A>(a)...); };        \
        }                                                                                         \
    };
QUORL_PYTHON_ADAPT_MEMBER(, T &)
QUORL_PYTHON_ADAPT_MEMBER(const, T const &)
QUORL_PYTHON_ADAPT_MEMBER(noexcept, T &)
QUORL_PYTHON_ADAPT_MEMBER(const noexcept, T const &)
QUORL_PYTHON_ADAPT_MEMBER(&, T &)
QUORL_PYTHON_ADAPT_MEMBER(const &, T const &)
QUORL_PYTHON_ADAPT_MEMBER(&noexcept, T &)
QUORL_PYTHON_ADAPT_MEMBER(const &noexcept, T const &)
#undef QUORL_PYTHON_ADAPT_MEMBER
// An &&-qualified member function runs on the instance's C++ object as an rvalue: it may move
// from it, which leaves that object in its moved-from state.
#define QUORL_PYTHON_ADAPT_RVALUE_MEMBER(qualifiers)                                              \
    template <class T, class R, class C, class... A>                                              \
    struct as_member_of<T, R (C::*)(A...) qualifiers> {                                           \
        using F = R (C::*)(A...) qualifiers;                                                      \
        static auto adapt(F f) {                                                                  \
            return [f](T &s, A... a) -> R { return (std::move(s).*f)(std::forward<A>(a)...); };   \
        }                                                                                         \
    };
QUORL_PYTHON_ADAPT_RVALUE_MEMBER(&&)
QUORL_PYTHON_ADAPT_RVALUE_MEMBER(const &&)
QUORL_PYTHON_ADAPT_RVALUE_MEMBER(&&noexcept)
QUORL_PYTHON_ADAPT_RVALUE_MEMBER(const &&noexcept)
#undef QUORL_PYTHON_ADAPT_RVALUE_MEMBER

// A member function bound as pure virtual (see pure_virtual()).
template <class F> struct pure_virtual_function { F f; };
// What Python calls in place of a pure virtual function: it raises RuntimeError naming it (a
// Python subclass that overrides the function and calls the base's gets that, not a recursion
// into its own override).
template <class T, class F> struct pure_virtual_body;
#define QUORL_PYTHON_PURE_VIRTUAL(qualifiers, self)                                               \
    template <class T, class R, class C, class... A>                                              \
    struct pure_virtual_body<T, R (C::*)(A...) qualifiers> {                                      \
        static auto make(std::string message) {                                                   \
            return [message](self, A...) -> R {                                                   \
                PyErr_SetString(PyExc_RuntimeError, message.c_str());                             \
                throw_error_already_set();                                                        \
            };                                                                                    \
        }                                                                                         \
    };
QUORL_PYTHON_PURE_VIRTUAL(, T &)
QUORL_PYTHON_PURE_VIRTUAL(const, T const &)
QUORL_PYTHON_PURE_VIRTUAL(noexcept, T &)
QUORL_PYTHON_PURE_VIRTUAL(const noexcept, T const &)
#undef QUORL_PYTHON_PURE_VIRTUAL

// Whether the class's own dictionary (not a base's) holds `name`.
inline bool has_own_attribute(api::object const &cls, char const *name) {
    PyObject *dict = compat::type_own_dict(reinterpret_cast<PyTypeObject *>(cls.ptr()));
    PyObject *found = PyDict_GetItemString(dict, name);
    return found != nullptr;
}

template <class E> inline auto policy_or_nothing(E const &e) {
    if constexpr (is_doc_v<E>)
        return std::tuple<>();
    else
        return std::tuple<E>(e);
}

} // namespace detail

template <class T, class... Extras> class class_ : public objects::class_base {
    using metadata = detail::class_metadata<T, Extras...>;

public:
    using wrapped_type = T;
    using held_type = typename metadata::held_type;
    using holder = typename metadata::holder;

    // class_<T>("Name"[, "doc"]): with the default constructor as __init__ when T has one;
    // otherwise the class cannot be instantiated until a constructor is added with def(init<...>).
    explicit class_(char const *name, char const *doc = nullptr)
        : class_base(name, metadata::type_count, metadata::types(), doc) {
        initialize();
        if constexpr (std::is_default_constructible_v<T> && metadata::constructible_from_python)
            def(python::init<>());
        else
            def_no_init();
    }

    template <class I, class = std::enable_if_t<detail::is_init<I>::value>>
    class_(char const *name, I const &constructor)
        : class_base(name, metadata::type_count, metadata::types(), nullptr) {
        initialize();
        def(constructor);
    }

    template <class I, class = std::enable_if_t<detail::is_init<I>::value>>
    class_(char const *name, char const *doc, I const &constructor)
        : class_base(name, metadata::type_count, metadata::types(), doc) {
        initialize();
        def(constructor);
    }

    class_(char const *name, no_init_t) : class_(name, nullptr, no_init) {}
    class_(char const *name, char const *doc, no_init_t)
        : class_base(name, metadata::type_count, metadata::types(), doc) {
        initialize();
        def_no_init();
    }

    // Methods: member functions (const or not), free functions and lambdas taking the object
    // first, with the extras of def(): keywords, docstring, call policies.
    // A pure virtual member function: bound with its signature, it raises RuntimeError
    // "Pure virtual function called: Class.name" when Python calls it, which a Python subclass
    // reaches through super().
    template <class F, class... E>
    class_ &def(char const *name, detail::pure_virtual_function<F> pure, E &&...extras) {
        std::string message = "Pure virtual function called: ";
        message += extract<std::string>(api::getattr(*this, "__name__"))();
        message += '.';
        message += name;
        detail::def_in_class(*this, name,
                             detail::pure_virtual_body<T, F>::make(std::move(message)),
                             std::forward<E>(extras)...);
        (void)pure;
        return *this;
    }

    template <class F, class... E> class_ &def(char const *name, F &&f, E &&...extras) {
        using bare = std::decay_t<F>;
        if constexpr (std::is_member_function_pointer_v<bare>)
            detail::def_in_class(*this, name, detail::as_member_of<T, bare>::adapt(f),
                                 std::forward<E>(extras)...);
        else
            detail::def_in_class(*this, name, std::forward<F>(f), std::forward<E>(extras)...);
        return *this;
    }

    // A further constructor.
    template <class... A> class_ &def(python::init<A...> const &constructor) {
        static_assert(metadata::constructible_from_python,
                      "a class held by a non-owning pointer cannot be constructed from Python");
        constructor.bind(*this, &detail::construct_in_instance<T, holder, held_type, A...>);
        return *this;
    }

    // A further constructor, from a factory: init(factory, extras...).
    template <class F, class... E>
    class_ &def(python::init<detail::factory<F>, E...> const &constructor) {
        static_assert(detail::callable_signature<F>::known,
                      "init(factory): the factory must be a function or a function object with "
                      "one call operator");
        using signature = typename detail::callable_signature<F>::type;
        detail::factory_constructor<T, held_type, F, signature> construct{constructor.function()};
        std::apply(
            [&](E const &...extras) {
                detail::def_in_class(*this, "__init__", std::move(construct), extras...);
            },
            constructor.extras());
        return *this;
    }

    // Operators: self + self, self < other<int>(), -self, str(self), ... A result of another
    // class type that converts to T (an expression template) is returned as T. Binding an
    // arithmetic or bitwise operator with self on the left also binds its in-place form when
    // `T& op= right` compiles.
    template <class Op, class L, class R> class_ &def(detail::binary_operator<Op, L, R> e) {
        def_operator(e);
        using names = detail::classic_names<Op>;
        if constexpr (compat::classic_division && names::name_left != nullptr) {
            alias_operator(Op::name_left, names::name_left);
            alias_operator(Op::name_right, names::name_right);
            alias_operator(Op::name_inplace, names::name_inplace);
        }
        return *this;
    }
    template <class Op, class L, class R> class_ &def_operator(detail::binary_operator<Op, L, R>) {
        using left = typename detail::operand_type<L>::type;
        using right = typename detail::operand_type<R>::type;
        if constexpr (detail::is_self_v<L> && detail::is_self_v<R>) {
            def(Op::name_left,
                [](T const &l,
                   T const &r) -> detail::operator_result_t<Op, T, decltype(Op::apply(l, r))> {
                    return Op::apply(l, r);
                });
            return def_inplace_if_defined<Op, T>();
        } else if constexpr (detail::is_self_v<L>) {
            def(Op::name_left,
                [](T const &l, detail::operand_param<right> r)
                    -> detail::operator_result_t<Op, T, decltype(Op::apply(l, r))> {
                    return Op::apply(l, r);
                });
            return def_inplace_if_defined<Op, right>();
        } else {
            return def(Op::name_right,
                       [](T const &r, detail::operand_param<left> l)
                           -> detail::operator_result_t<Op, T, decltype(Op::apply(l, r))> {
                           return Op::apply(l, r);
                       });
        }
    }
    template <class Op> class_ &def(detail::unary_operator<Op>) {
        return def(Op::name_left,
                   [](T const &x) -> detail::operator_result_t<Op, T, decltype(Op::apply(x))> {
                       return Op::apply(x);
                   });
    }
    // self += other<double>(): the in-place form alone.
    template <class Op, class R> class_ &def(detail::inplace_operator<Op, R>) {
        using right = typename detail::operand_type<R>::type;
        static_assert(detail::has_inplace<Op, T, right>::value,
                      "an in-place operator expression needs the operator on T");
        def_inplace<Op, right>();
        using names = detail::classic_names<Op>;
        if constexpr (compat::classic_division && names::name_inplace != nullptr)
            alias_operator(Op::name_inplace, names::name_inplace);
        return *this;
    }

    // str(self) spelled with the string wrapper class in scope: see detail::self_marker.
    class_ &def(python::str const &expression) {
        if (expression.ptr() != detail::self_marker()) {
            PyErr_SetString(PyExc_TypeError,
                            "class_::def expects an operator expression such as str(self)");
            throw_error_already_set();
        }
        return def(detail::unary_operator<detail::op_str>());
    }

    // Pickling through a type derived from pickle_support.
    template <class P, class = std::enable_if_t<std::is_base_of_v<pickle_support, P>>>
    class_ &def_pickle(P const &) {
        using traits = detail::pickle_traits<P>;
        static_assert(traits::has_getstate == traits::has_setstate,
                      "a pickle support type defines getstate and setstate together");
        if constexpr (traits::has_getinitargs)
            def("__getinitargs__", &P::getinitargs);
        if constexpr (traits::has_getstate) {
            def("__getstate__", &P::getstate);
            def("__setstate__", &P::setstate);
        }
        enable_pickling_(P::getstate_manages_dict);
        return *this;
    }

    // Data members. The extras are a docstring and a call policy for the getter: by default
    // the value is copied; return_internal_reference<>() hands out the member itself (for a
    // member of an exposed class type) and keeps the owner alive.
    template <class M, class C, class... E>
    class_ &def_readonly(char const *name, M C::*pm, E const &...extras) {
        static_assert(std::is_same_v<C, T> || std::is_base_of_v<C, T>, // unions are no bases
                      "def_readonly: the member must belong to T or a base");
        class_base::add_property(name, member_getter(name, pm, extras...),
                                 detail::find_doc(extras...));
        return *this;
    }
    template <class M, class C, class... E>
    class_ &def_readwrite(char const *name, M C::*pm, E const &...extras) {
        static_assert(std::is_same_v<C, T> || std::is_base_of_v<C, T>,
                      "def_readwrite: the member must belong to T or a base");
        api::object fget = member_getter(name, pm, extras...);
        api::object fset = detail::class_function(
            *this, name, [pm](T &self, M const &value) { self.*pm = value; });
        class_base::add_property(name, fget, fset, detail::find_doc(extras...));
        return *this;
    }

    // Properties from getters (and setters): member functions, or callables taking the object.
    template <class Get>
    class_ &add_property(char const *name, Get &&fget, char const *doc = nullptr) {
        class_base::add_property(name, property_function(name, std::forward<Get>(fget)), doc);
        return *this;
    }
    template <class Get, class Set>
    class_ &add_property(char const *name, Get &&fget, Set &&fset, char const *doc = nullptr) {
        api::object get = property_function(name, std::forward<Get>(fget));
        api::object set = property_function(name, std::forward<Set>(fset));
        class_base::add_property(name, get, set, doc);
        return *this;
    }

    // Class-level properties: fget takes nothing, fset the new value.
    template <class Get> class_ &add_static_property(char const *name, Get &&fget) {
        class_base::add_static_property(name, property_function(name, std::forward<Get>(fget)));
        return *this;
    }
    template <class Get, class Set>
    class_ &add_static_property(char const *name, Get &&fget, Set &&fset) {
        api::object get = property_function(name, std::forward<Get>(fget));
        api::object set = property_function(name, std::forward<Set>(fset));
        class_base::add_static_property(name, get, set);
        return *this;
    }

    // Instances export the buffer f(T&) describes (a buffer_info); needs quorl/python/buffer.hpp.
    template <class F> class_ &def_buffer(F &&f) {
        detail::define_buffer<T>(ptr(), std::forward<F>(f));
        return *this;
    }

    // Python cannot derive from the class: a class statement naming it as a base raises
    // TypeError.
    class_ & final() {
        make_final();
        return *this;
    }

    // Turns the functions already bound under `name` into a static method.
    class_ &staticmethod(char const *name) {
        make_method_static(name);
        return *this;
    }

    class_ &setattr(char const *name, api::object const &value) {
        class_base::setattr(name, value);
        return *this;
    }
    template <class V, class = std::enable_if_t<!is_object_like_v<V>>>
    class_ &setattr(char const *name, V const &value) {
        class_base::setattr(name, api::object(value));
        return *this;
    }

private:
    // The operator the class itself binds as `from`, if any, also bound as `to` (the same
    // function object, so later overloads of one are overloads of both).
    void alias_operator(char const *from, char const *to) {
        PyObject *dict = compat::type_own_dict(reinterpret_cast<PyTypeObject *>(this->ptr()));
        if (PyObject *function = PyDict_GetItemString(dict, from))
            api::setattr(*this, to, api::object(python::borrowed(function)));
    }
    template <class Op, class Right> class_ &def_inplace_if_defined() {
        if constexpr (detail::has_inplace<Op, T, Right>::value)
            def_inplace<Op, Right>();
        return *this;
    }

    // `x op= y` changes x and returns it. The first in-place overload of a class comes with one
    // that returns NotImplemented for any other operand, so that Python then tries the plain
    // and reflected operators, as it does for binary operators.
    template <class Op, class Right> class_ &def_inplace() {
        if (!detail::has_own_attribute(*this, Op::name_inplace))
            def(Op::name_inplace, [](T const &, api::object const &) {
                return api::object(borrowed(Py_NotImplemented));
            });
        def(
            Op::name_inplace,
            [](T &self, detail::operand_param<Right> r) -> T & {
                Op::apply_inplace(self, r);
                return self;
            },
            detail::return_self_policies());
        return *this;
    }

    void initialize() {
        metadata::register_class();
        set_instance_size(objects::additional_instance_size<holder>());
    }

    template <class M, class C, class... E>
    api::object member_getter(char const *name, M C::*pm, E const &...extras) {
        auto get = [pm](T const &self) -> M const & { return self.*pm; };
        // The docstring belongs to the property; a policy goes to the getter. Without one, a
        // member of an exposed class is handed out as a reference keeping the owner alive.
        auto policies = std::tuple_cat(detail::policy_or_nothing(extras)...);
        if constexpr (std::tuple_size_v<decltype(policies)> == 0)
            return detail::class_function(*this, name, get, detail::member_getter_policies<M>());
        else
            return std::apply(
                [&](auto const &...p) { return detail::class_function(*this, name, get, p...); },
                policies);
    }

    // A getter or setter: Python callables are used as they are; C++ callables become functions.
    template <class F> api::object property_function(char const *name, F &&f) {
        using bare = std::decay_t<F>;
        if constexpr (is_object_like_v<F>)
            return api::object(f);
        else if constexpr (std::is_member_object_pointer_v<bare>)
            return member_getter(name, f); // a data member, as def_readonly reads it
        else if constexpr (std::is_member_function_pointer_v<bare>)
            return detail::class_function(*this, name, detail::as_member_of<T, bare>::adapt(f));
        else
            return detail::class_function(*this, name, std::forward<F>(f));
    }
};

// Whether the wrapped instance `o` owns its C++ object (a held value, or a non-null
// std::unique_ptr or std::shared_ptr): false once the object was handed to a std::unique_ptr
// parameter, and for instances that refer to an object C++ owns (T* holders, references
// returned with reference_existing_object). Throws error_already_set (TypeError) for objects of
// other types.
inline bool owns_cpp_object(api::object const &o) {
    int const owns = objects::owns_cpp_object(o.ptr());
    if (owns < 0)
        throw_error_already_set();
    return owns != 0;
}

// Marks a member function as pure virtual for class_::def:
//   class_<Shape, ShapeOverrides, noncopyable>("Shape").def("area", pure_virtual(&Shape::area));
template <class F> detail::pure_virtual_function<F> pure_virtual(F f) {
    static_assert(std::is_member_function_pointer_v<F>,
                  "pure_virtual() takes a pointer to the virtual member function");
    return {f};
}

} // namespace quorl::python
