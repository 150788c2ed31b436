// native_enum<E>: exposes a C++ enumeration as a genuine Python enumeration (enum.IntEnum by
// default; enum.Enum, enum.IntFlag, enum.Flag or any enumeration base without members on
// request), whose members are the C++ enumerators.
//
//   native_enum<Color>("Color", "enum.IntEnum", "Primary colours.")
//       .value("red", Color::red)
//       .value("green", Color::green, "The colour of grass.")
//       .export_values();
//
// Python's enumerations cannot gain members once made, so the class is created when the
// declaration is complete: at export_values() or finalize(), or at the end of the statement
// that declares it (the destructor), whichever comes first.
#pragma once

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/type_id.hpp>

#include <exception>
#include <limits>
#include <new>
#include <type_traits>

namespace quorl::python {

namespace converter {
struct rvalue_from_python_stage1_data;
}

namespace objects {

class QUORL_PYTHON_DECL native_enum_base {
public:
    native_enum_base(native_enum_base const &) = delete;
    native_enum_base &operator=(native_enum_base const &) = delete;

    // The enumeration class, or None before it has been created.
    api::object python_class() const;

protected:
    using to_python_function = PyObject *(*)(void const *);
    using convertible_function = void *(*)(PyObject *);
    using constructor_function = void (*)(PyObject *, converter::rvalue_from_python_stage1_data *);

    // Records the declaration in the current scope; `base` is an enumeration class, or its
    // dotted name ("enum.IntFlag"). A base that is not a subclass of enum.Enum raises TypeError.
    native_enum_base(char const *name, api::object const &base, char const *doc, type_info id,
                     to_python_function to_python, convertible_function convertible,
                     constructor_function construct);
    native_enum_base(char const *name, char const *base, char const *doc, type_info id,
                     to_python_function to_python, convertible_function convertible,
                     constructor_function construct);
    ~native_enum_base();

    // Adds the member `name` with the number `value` (a new reference, stolen). A name given
    // twice raises ValueError; a number given twice makes an alias of the first name.
    void add_value(char const *name, PyObject *value, char const *doc);

    // Creates the class, binds it into the scope of the declaration and registers it with the
    // converters; does nothing once done. Throws error_already_set.
    void finalize();
    bool finalized() const noexcept;

    // Creates the class if needed and copies every member, aliases included, into the scope.
    void export_values();

    // A new reference to the member of `cls` numbered `value` (stolen): the named member, or
    // what calling the class gives (a combination of flags, or the enumeration's ValueError).
    static PyObject *to_python(PyTypeObject *cls, PyObject *value, type_info id);
    // `source` when it is a member of `cls`, or an exact int and `cls` is int-based; else null.
    static void *convertible(PyTypeObject *cls, PyObject *source) noexcept;
    // The number of `source` (a member, or an int that `cls` accepts): a new reference to an
    // int (exact, or the member itself when it is an int). Throws error_already_set with the
    // enumeration's own error for other ints.
    static PyObject *number_of(PyTypeObject *cls, PyObject *source);
    // Raises OverflowError: `value` does not fit the C++ enumeration's type.
    [[noreturn]] static void value_out_of_range(PyTypeObject *cls, PyObject *value);

private:
    struct declaration;
    declaration *m_declaration;
};

} // namespace objects

template <class E> class native_enum : public objects::native_enum_base {
    static_assert(std::is_enum_v<E>, "native_enum<E> exposes enumerations");
    using underlying = std::underlying_type_t<E>;

public:
    // native_enum<E>("Name"[, base[, "doc"]]): base is a dotted name ("enum.IntEnum", the
    // default, "enum.Enum", "enum.IntFlag", "enum.Flag") or an enumeration class object.
    explicit native_enum(char const *name, char const *base = "enum.IntEnum",
                         char const *doc = nullptr)
        : native_enum_base(name, base, doc, type_id<E>(), &to_python_value, &convertible_value,
                           &construct) {}
    native_enum(char const *name, api::object const &base, char const *doc = nullptr)
        : native_enum_base(name, base, doc, type_id<E>(), &to_python_value, &convertible_value,
                           &construct) {}

    // Creates the class unless export_values() or finalize() did; an error then propagates
    // (the module's import fails with it), unless the stack is already unwinding.
    ~native_enum() noexcept(false) {
        if (!finalized() && std::uncaught_exceptions() == m_uncaught)
            finalize();
    }

    native_enum &value(char const *name, E v, char const *doc = nullptr) {
        add_value(name, number(v), doc);
        return *this;
    }

    native_enum &export_values() {
        native_enum_base::export_values();
        return *this;
    }

    native_enum &finalize() {
        native_enum_base::finalize();
        return *this;
    }

private:
    int const m_uncaught = std::uncaught_exceptions();

    static PyObject *number(E v) {
        auto const n = static_cast<underlying>(v);
        PyObject *result;
        if constexpr (std::is_signed_v<underlying>)
            result = PyLong_FromLongLong(static_cast<long long>(n));
        else
            result = PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(n));
        if (!result)
            throw_error_already_set();
        return result;
    }

    static PyTypeObject *class_object() {
        return converter::registered<E>::converters.m_python_class;
    }

    static PyObject *to_python_value(void const *x) {
        return native_enum_base::to_python(class_object(), number(*static_cast<E const *>(x)),
                                           type_id<E>());
    }

    static void *convertible_value(PyObject *source) {
        return native_enum_base::convertible(class_object(), source);
    }

    static void construct(PyObject *source, converter::rvalue_from_python_stage1_data *data) {
        PyTypeObject *cls = class_object();
        handle<> n(native_enum_base::number_of(cls, source));
        underlying v;
        if constexpr (std::is_signed_v<underlying>) {
            long long const wide = PyLong_AsLongLong(n.get());
            if (wide == -1 && PyErr_Occurred())
                throw_error_already_set();
            if (wide < static_cast<long long>(std::numeric_limits<underlying>::min()) ||
                wide > static_cast<long long>(std::numeric_limits<underlying>::max()))
                native_enum_base::value_out_of_range(cls, n.get());
            v = static_cast<underlying>(wide);
        } else {
            unsigned long long const wide = PyLong_AsUnsignedLongLong(n.get());
            if (wide == static_cast<unsigned long long>(-1) && PyErr_Occurred())
                throw_error_already_set();
            if (wide > static_cast<unsigned long long>(std::numeric_limits<underlying>::max()))
                native_enum_base::value_out_of_range(cls, n.get());
            v = static_cast<underlying>(wide);
        }
        void *storage = converter::storage_of<E>(data);
        new (storage) E(static_cast<E>(v));
        data->result = storage;
    }
};

} // namespace quorl::python
