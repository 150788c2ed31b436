// Operator expressions over self_ns::self for class_<T>::def: `self + self`, `self <
// other<int>()`, `self += other<double>()`, `-self`, `str(self)`, `repr(self)`, `hash(self)`. Each
// expression names the Python method it becomes and the C++ expression that method evaluates;
// class_<T> binds it through the ordinary binding, so binary operators get the NotImplemented
// fallback.
#pragma once

#include <quorl/python/call_policies.hpp>
#include <quorl/python/converter/to_python_value.hpp>
#include <quorl/python/self.hpp>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <utility>

namespace quorl::python {

namespace self_ns {

// other<T>(): an operand of C++ type T that is not the instance.
template <class T> struct other { using type = T; };

} // namespace self_ns

using self_ns::other;
using self_ns::self;

namespace detail {

// The text `write(out, x)` puts on a string stream; str(self) uses it so that this header needs
// no stream classes.
QUORL_PYTHON_DECL std::string stream_to_string(void (*write)(std::ostream &, void const *),
                                               void const *x);

// An operand of an operator expression: the instance, or a value of type T.
template <class Operand> struct operand_type { using type = Operand; };
template <class T> struct operand_type<self_ns::other<T>> { using type = T; };

// How a non-instance operand is received: class types by const reference, the rest by value.
template <class T> using operand_param = std::conditional_t<std::is_class_v<T>, T const &, T>;

template <class T>
inline constexpr bool is_self_v = std::is_same_v<std::decay_t<T>, self_ns::self_t>;

// `yields_value`: the result stands for a new value of the operands' kind, so an expression type
// (a lazily evaluated sum) that converts to the class is returned as the class. Arithmetic and
// bitwise operators also have an in-place form (`name_inplace`, apply_inplace).
#define QUORL_PYTHON_BINARY_OPERATOR(id, op, name, rname, iname)                                  \
    struct op_##id {                                                                              \
        static constexpr char const *name_left = name;                                            \
        static constexpr char const *name_right = rname;                                          \
        static constexpr char const *name_inplace = iname;                                        \
        static constexpr bool yields_value = true;                                                \
        template <class L, class R>                                                               \
        static auto apply(L const &l, R const &r) -> decltype(l op r) {                           \
            return l op r;                                                                        \
        }                                                                                         \
        template <class L, class R>                                                               \
        static auto apply_inplace(L &l, R const &r) -> decltype(l op## = r) {                     \
            return l op## = r;                                                                    \
        }                                                                                         \
    };
QUORL_PYTHON_BINARY_OPERATOR(add, +, "__add__", "__radd__", "__iadd__")
QUORL_PYTHON_BINARY_OPERATOR(sub, -, "__sub__", "__rsub__", "__isub__")
QUORL_PYTHON_BINARY_OPERATOR(mul, *, "__mul__", "__rmul__", "__imul__")
QUORL_PYTHON_BINARY_OPERATOR(truediv, /, "__truediv__", "__rtruediv__", "__itruediv__")
QUORL_PYTHON_BINARY_OPERATOR(mod, %, "__mod__", "__rmod__", "__imod__")

// The names an operator also answers to where "/" is classic division (see compat.hpp).
template <class Op> struct classic_names {
    static constexpr char const *name_left = nullptr;
    static constexpr char const *name_right = nullptr;
    static constexpr char const *name_inplace = nullptr;
};
template <> struct classic_names<op_truediv> {
    static constexpr char const *name_left = "__div__";
    static constexpr char const *name_right = "__rdiv__";
    static constexpr char const *name_inplace = "__idiv__";
};
QUORL_PYTHON_BINARY_OPERATOR(lshift, <<, "__lshift__", "__rlshift__", "__ilshift__")
QUORL_PYTHON_BINARY_OPERATOR(rshift, >>, "__rshift__", "__rrshift__", "__irshift__")
QUORL_PYTHON_BINARY_OPERATOR(and_, &, "__and__", "__rand__", "__iand__")
QUORL_PYTHON_BINARY_OPERATOR(xor_, ^, "__xor__", "__rxor__", "__ixor__")
QUORL_PYTHON_BINARY_OPERATOR(or_, |, "__or__", "__ror__", "__ior__")
#undef QUORL_PYTHON_BINARY_OPERATOR

// Comparisons have no reflected names of their own: Python tries the mirrored comparison. Their
// results are truth values (or whatever the C++ operator gives), never converted to the class.
#define QUORL_PYTHON_COMPARISON(id, op, name, rname)                                              \
    struct op_##id {                                                                              \
        static constexpr char const *name_left = name;                                            \
        static constexpr char const *name_right = rname;                                          \
        static constexpr char const *name_inplace = nullptr;                                      \
        static constexpr bool yields_value = false;                                               \
        template <class L, class R>                                                               \
        static auto apply(L const &l, R const &r) -> decltype(l op r) {                           \
            return l op r;                                                                        \
        }                                                                                         \
    };
QUORL_PYTHON_COMPARISON(lt, <, "__lt__", "__gt__")
QUORL_PYTHON_COMPARISON(le, <=, "__le__", "__ge__")
QUORL_PYTHON_COMPARISON(gt, >, "__gt__", "__lt__")
QUORL_PYTHON_COMPARISON(ge, >=, "__ge__", "__le__")
QUORL_PYTHON_COMPARISON(eq, ==, "__eq__", "__eq__")
QUORL_PYTHON_COMPARISON(ne, !=, "__ne__", "__ne__")
#undef QUORL_PYTHON_COMPARISON

#define QUORL_PYTHON_UNARY_OPERATOR(id, name, value, expression)                                  \
    struct op_##id {                                                                              \
        static constexpr char const *name_left = name;                                            \
        static constexpr bool yields_value = value;                                               \
        template <class X> static auto apply(X const &x) -> decltype(expression) {                \
            return expression;                                                                    \
        }                                                                                         \
    };
QUORL_PYTHON_UNARY_OPERATOR(neg, "__neg__", true, -x)
QUORL_PYTHON_UNARY_OPERATOR(pos, "__pos__", true, +x)
QUORL_PYTHON_UNARY_OPERATOR(invert, "__invert__", true, ~x)
QUORL_PYTHON_UNARY_OPERATOR(bool_, "__bool__", false, static_cast<bool>(x))
QUORL_PYTHON_UNARY_OPERATOR(int_, "__int__", false, static_cast<long long>(x))
QUORL_PYTHON_UNARY_OPERATOR(float_, "__float__", false, static_cast<double>(x))
#undef QUORL_PYTHON_UNARY_OPERATOR

struct op_abs {
    static constexpr char const *name_left = "__abs__";
    static constexpr bool yields_value = true;
    template <class X> static auto apply(X const &x) -> decltype(abs(x)) {
        using std::abs;
        return abs(x);
    }
};

// hash(self): std::hash<T>. Python folds the result into its own hash range (and maps -1 away).
struct op_hash {
    static constexpr char const *name_left = "__hash__";
    static constexpr bool yields_value = false;
    template <class X> static auto apply(X const &x) -> decltype(std::hash<X>()(x)) {
        return std::hash<X>()(x);
    }
};

// str(self) and repr(self): the text operator<< writes.
template <char const *Name> struct op_stream {
    static constexpr char const *name_left = Name;
    static constexpr bool yields_value = false;
    template <class X> static std::string apply(X const &x) {
        return detail::stream_to_string(&write<X>, &x);
    }
    template <class X> static void write(std::ostream &out, void const *x) {
        out << *static_cast<X const *>(x);
    }
};
inline constexpr char str_method_name[] = "__str__";
inline constexpr char repr_method_name[] = "__repr__";
using op_str = op_stream<str_method_name>;
using op_repr = op_stream<repr_method_name>;

// The result type a bound operator returns for the C++ result R of Op on the class T: T itself
// when R is another class type that converts to T (an expression template such as a lazily
// evaluated sum) and Op yields a value; otherwise R as the C++ operator gives it.
template <class Op, class T, class R, class Bare = std::decay_t<R>>
using operator_result_t =
    std::conditional_t<Op::yields_value && std::is_class_v<Bare> && !std::is_same_v<Bare, T> &&
                           !std::is_base_of_v<T, Bare> && std::is_convertible_v<R, T>,
                       T, Bare>;

// Whether `l op= r` compiles for an lvalue L and an R, for the in-place form of Op.
template <class Op, class L, class R, class = void> struct has_inplace : std::false_type {};
template <class Op, class L, class R>
struct has_inplace<
    Op, L, R,
    std::void_t<decltype(Op::apply_inplace(std::declval<L &>(), std::declval<R const &>()))>>
    : std::true_type {};

// The call policies of an in-place operator: whatever the C++ operator returns, the method
// returns its first argument, the very object it changed (Python rebinds the name to it).
struct return_self_policies : default_call_policies {
    struct result_converter {
        template <class R> struct apply {
            struct type {
                template <class X> PyObject *operator()(X const &) const {
                    return compat::new_ref(Py_None);
                }
                static PyTypeObject const *get_pytype() {
                    return converter::to_python_value<R>::get_pytype();
                }
            };
        };
    };
    static PyObject *postcall(PyObject *const *argv, std::size_t, PyObject *result) noexcept {
        if (!result)
            return nullptr;
        Py_DECREF(result);
        return compat::new_ref(argv[0]);
    }
};

// A binary operator expression; L and R are self_t or other<T>.
template <class Op, class L, class R> struct binary_operator {
    static_assert(is_self_v<L> || is_self_v<R>, "an operator expression needs self on one side");
};

// A unary operator expression over self.
template <class Op> struct unary_operator {};

// An in-place operator expression, self op= R.
template <class Op, class R> struct inplace_operator {};

template <class T> struct is_operator_expression : std::false_type {};
template <class Op, class L, class R>
struct is_operator_expression<binary_operator<Op, L, R>> : std::true_type {};
template <class Op> struct is_operator_expression<unary_operator<Op>> : std::true_type {};
template <class Op, class R>
struct is_operator_expression<inplace_operator<Op, R>> : std::true_type {};

// A plain value used as an operand (self + 1) stands for other<its type>.
template <class T> struct operand_of { using type = self_ns::other<std::decay_t<T>>; };
template <> struct operand_of<self_ns::self_t> { using type = self_ns::self_t; };
template <class T> struct operand_of<self_ns::other<T>> { using type = self_ns::other<T>; };

template <class L, class R> inline constexpr bool involves_self_v = is_self_v<L> || is_self_v<R>;

} // namespace detail

namespace self_ns {

#define QUORL_PYTHON_BINARY_EXPRESSION(id, op)                                                    \
    template <class L, class R, std::enable_if_t<detail::involves_self_v<L, R>, int> = 0>         \
    constexpr detail::binary_operator<detail::op_##id, typename detail::operand_of<L>::type,      \
                                      typename detail::operand_of<R>::type>                       \
    operator op(L const &, R const &) {                                                           \
        return {};                                                                                \
    }
QUORL_PYTHON_BINARY_EXPRESSION(add, +)
QUORL_PYTHON_BINARY_EXPRESSION(sub, -)
QUORL_PYTHON_BINARY_EXPRESSION(mul, *)
QUORL_PYTHON_BINARY_EXPRESSION(truediv, /)
QUORL_PYTHON_BINARY_EXPRESSION(mod, %)
QUORL_PYTHON_BINARY_EXPRESSION(lshift, <<)
QUORL_PYTHON_BINARY_EXPRESSION(rshift, >>)
QUORL_PYTHON_BINARY_EXPRESSION(and_, &)
QUORL_PYTHON_BINARY_EXPRESSION(xor_, ^)
QUORL_PYTHON_BINARY_EXPRESSION(or_, |)
QUORL_PYTHON_BINARY_EXPRESSION(lt, <)
QUORL_PYTHON_BINARY_EXPRESSION(le, <=)
QUORL_PYTHON_BINARY_EXPRESSION(gt, >)
QUORL_PYTHON_BINARY_EXPRESSION(ge, >=)
QUORL_PYTHON_BINARY_EXPRESSION(eq, ==)
QUORL_PYTHON_BINARY_EXPRESSION(ne, !=)
#undef QUORL_PYTHON_BINARY_EXPRESSION

#define QUORL_PYTHON_INPLACE_EXPRESSION(id, op)                                                   \
    template <class R>                                                                            \
    constexpr detail::inplace_operator<detail::op_##id, typename detail::operand_of<R>::type>     \
    operator op(self_t const &, R const &) {                                                      \
        return {};                                                                                \
    }
QUORL_PYTHON_INPLACE_EXPRESSION(add, +=)
QUORL_PYTHON_INPLACE_EXPRESSION(sub, -=)
QUORL_PYTHON_INPLACE_EXPRESSION(mul, *=)
QUORL_PYTHON_INPLACE_EXPRESSION(truediv, /=)
QUORL_PYTHON_INPLACE_EXPRESSION(mod, %=)
QUORL_PYTHON_INPLACE_EXPRESSION(lshift, <<=)
QUORL_PYTHON_INPLACE_EXPRESSION(rshift, >>=)
QUORL_PYTHON_INPLACE_EXPRESSION(and_, &=)
QUORL_PYTHON_INPLACE_EXPRESSION(xor_, ^=)
QUORL_PYTHON_INPLACE_EXPRESSION(or_, |=)
#undef QUORL_PYTHON_INPLACE_EXPRESSION

constexpr detail::unary_operator<detail::op_neg> operator-(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_pos> operator+(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_invert> operator~(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_abs> abs(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_str> str(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_repr> repr(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_hash> hash(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_bool_> bool_(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_int_> int_(self_t const &) {
    return {};
}
constexpr detail::unary_operator<detail::op_float_> float_(self_t const &) {
    return {};
}

} // namespace self_ns

namespace detail {
// What str(self) makes when `str` names the string wrapper class rather than self_ns::str (as it
// does after `using namespace quorl::python`): the wrapper converts self to this interned string
// and keeps it (str of a str is the string itself), and class_<T>::def recognises it. Borrowed,
// made once per interpreter lifetime; null with the error set when it cannot be made.
QUORL_PYTHON_DECL PyObject *self_marker();
} // namespace detail

namespace converter::detail {
template <> struct value_to_python<self_ns::self_t> {
    static PyObject *convert(self_ns::self_t const &) {
        PyObject *marker = python::detail::self_marker();
        return marker ? compat::new_ref(marker) : nullptr;
    }
    static PyTypeObject const *pytype() { return nullptr; }
};
} // namespace converter::detail

} // namespace quorl::python
