// numeric::array: a value class over the array type of a Python numeric-array module, chosen at
// run time (automatically "numarray", then "Numeric"; or any module named through
// numeric::array::set_module_and_type, e.g. ("numpy", "ndarray")).
#pragma once

#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/str.hpp>

#include <string>
#include <type_traits>

namespace quorl::python::numeric {

class array;

namespace aux {

// How the conversion machinery recognises arrays. Each function loads the selected module first
// (see array::set_module_and_type).
struct QUORL_PYTHON_DECL array_object_manager_traits {
    // isinstance(obj, array type); false when the module cannot be loaded (the Python error
    // indicator is cleared then, whatever it held).
    static bool check(PyObject *obj);
    // `obj` itself (count unchanged) when it is an instance of the array type; ImportError when
    // the module cannot be loaded, TypeError when `obj` is no array.
    static python::detail::new_non_null_reference_t *adopt(PyObject *obj);
    // The array type, or null when none was ever found; never raises.
    static PyTypeObject const *get_pytype();

    array_object_manager_traits() = default;
    array_object_manager_traits(array_object_manager_traits const &) = default;
    // Does nothing: the traits have no state.
    array_object_manager_traits &operator=(array_object_manager_traits const &);
};

// Every method calls the array's attribute of the same name with the arguments shown; methods
// without a result discard what Python returns. A module whose arrays lack a method raises
// AttributeError from that method.
class QUORL_PYTHON_DECL array_base : public api::object {
public:
    // array(x, ...) of the selected module; ImportError when it cannot be loaded.
    explicit array_base(api::object const &x0);
    array_base(api::object const &x0, api::object const &x1);
    array_base(api::object const &x0, api::object const &x1, api::object const &x2);
    array_base(api::object const &x0, api::object const &x1, api::object const &x2,
               api::object const &x3);
    array_base(api::object const &x0, api::object const &x1, api::object const &x2,
               api::object const &x3, api::object const &x4);
    array_base(api::object const &x0, api::object const &x1, api::object const &x2,
               api::object const &x3, api::object const &x4, api::object const &x5);
    array_base(api::object const &x0, api::object const &x1, api::object const &x2,
               api::object const &x3, api::object const &x4, api::object const &x5,
               api::object const &x6);

    // Adoption as by api::object; the referent's type is not checked.
    explicit array_base(python::detail::borrowed_reference_t *p) : api::object(p) {}
    explicit array_base(python::detail::new_reference_t *p) : api::object(p) {}
    explicit array_base(python::detail::new_non_null_reference_t *p) : api::object(p) {}
    array_base(array_base const &) = default;
    array_base(array_base &&) = default;
    array_base &operator=(array_base const &) = default;
    array_base &operator=(array_base &&) = default;
    ~array_base() = default;

    api::object argmax(long axis = -1);
    api::object argmin(long axis = -1);
    api::object argsort(long axis = -1);
    api::object astype(api::object const &type = api::object());
    void byteswap();
    api::object copy() const;
    api::object diagonal(long offset = 0, long axis1 = 0, long axis2 = 1) const;
    void info() const;
    bool is_c_array() const;
    bool isbyteswapped() const;
    // attr("new")(type), which must be an array (TypeError otherwise).
    array new_(api::object type) const;
    void sort();
    api::object trace(long offset = 0, long axis1 = 0, long axis2 = 1) const;
    api::object type() const;
    char typecode() const;
    api::object factory(api::object const &sequence = api::object(),
                        api::object const &typecode = api::object(), bool copy = true,
                        bool savespace = false, api::object type = api::object(),
                        api::object shape = api::object());
    api::object getflat() const;
    long getrank() const;
    api::object getshape() const;
    bool isaligned() const;
    bool iscontiguous() const;
    long itemsize() const;
    long nelements() const;
    api::object nonzero() const;
    void put(api::object const &indices, api::object const &values);
    void ravel();
    api::object repeat(api::object const &repeats, long axis = 0);
    void resize(api::object const &shape);
    void setflat(api::object const &flat);
    void setshape(api::object const &shape);
    void swapaxes(long axis1, long axis2);
    api::object take(api::object const &sequence, long axis = 0) const;
    void tofile(api::object const &file) const;
    // attr("tostring")() passed through str(...).
    str tostring() const;
    void transpose(api::object const &axes = api::object());
    api::object view() const;
};

} // namespace aux

class array : public aux::array_base {
    template <class... A>
    static constexpr bool converting_v = sizeof...(A) != 1 ||
                                         (detail::converts_to_wrapper_v<array, A> && ...);

public:
    // array(x, ...) of the selected module, each argument converted from C++ first:
    // numeric::array(py::make_tuple(1, 2, 3)), numeric::array(data, "f").
    template <class... A, class = std::enable_if_t<(sizeof...(A) >= 1) && converting_v<A...>>>
    explicit array(A const &...args) : array_base(detail::object_arg(args)...) {
        static_assert(sizeof...(A) <= 7, "numeric::array takes at most seven arguments");
    }

    explicit array(python::detail::borrowed_reference_t *p) : array_base(p) {}
    explicit array(python::detail::new_reference_t *p) : array_base(p) {}
    explicit array(python::detail::new_non_null_reference_t *p) : array_base(p) {}

    // Selects the module and the name of its array type attribute (null counts as ""; two empty
    // names mean automatic selection). The next use loads it; a failed load is not retried until
    // the next call of this function.
    QUORL_PYTHON_DECL static void set_module_and_type(char const *package_name = nullptr,
                                                      char const *type_attribute_name = nullptr);
    // The selected module's name after an attempt to load it (which never raises).
    QUORL_PYTHON_DECL static std::string get_module_name();

    template <class T> api::object astype(T const &type) {
        return array_base::astype(detail::object_arg(type));
    }
    using array_base::astype;
    template <class T> array new_(T const &type) const {
        return array_base::new_(detail::object_arg(type));
    }
    template <class I, class V> void put(I const &indices, V const &values) {
        array_base::put(detail::object_arg(indices), detail::object_arg(values));
    }
    template <class T> api::object repeat(T const &repeats, long axis = 0) {
        return array_base::repeat(detail::object_arg(repeats), axis);
    }
    template <class T> void resize(T const &shape) {
        array_base::resize(detail::object_arg(shape));
    }
    template <class T> void setflat(T const &flat) {
        array_base::setflat(detail::object_arg(flat));
    }
    template <class T> void setshape(T const &shape) {
        array_base::setshape(detail::object_arg(shape));
    }
    template <class T> api::object take(T const &sequence, long axis = 0) const {
        return array_base::take(detail::object_arg(sequence), axis);
    }
    template <class T> void tofile(T const &file) const {
        array_base::tofile(detail::object_arg(file));
    }
    template <class T> void transpose(T const &axes) {
        array_base::transpose(detail::object_arg(axes));
    }
    using array_base::transpose;
};

} // namespace quorl::python::numeric

namespace quorl::python::converter {
// numeric::array parameters admit only instances of the selected module's array type.
template <> struct object_manager_traits<numeric::array> {
    static constexpr bool is_specialized = true;
    static bool check(PyObject *source) {
        return numeric::aux::array_object_manager_traits::check(source);
    }
    static numeric::array borrow(PyObject *source) {
        PyObject *p =
            reinterpret_cast<PyObject *>(numeric::aux::array_object_manager_traits::adopt(source));
        return numeric::array(python::borrowed(p));
    }
    static PyTypeObject const *get_pytype() {
        return numeric::aux::array_object_manager_traits::get_pytype();
    }
};
} // namespace quorl::python::converter
