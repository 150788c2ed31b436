// override: a Python function that replaces a C++ virtual function, and the result of calling it.
//
//   int f() override {
//       if (override o = get_override("f")) return o(42);  // converts the Python result to int
//       return base::f();
//   }
#pragma once

#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/detail/wrapper_base.hpp>
#include <quorl/python/keep_alive.hpp>
#include <quorl/python/object.hpp>
#include <quorl/python/object/function.hpp>

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace quorl::python {

namespace detail {

// Converts the result of a Python call (a new reference, taken over) to the C++ type T that a
// virtual function returns. A result of the wrong type raises TypeError as error_already_set; a
// reference or pointer into an object that only this result keeps alive raises ReferenceError.
template <class T> T result_from_python(PyObject *result) {
    using bare = std::remove_cv_t<std::remove_reference_t<T>>;
    static_assert(
        !std::is_same_v<bare, PyObject *>,
        "an override cannot return a raw PyObject*: it would dangle; return api::object");
    static_assert(!std::is_rvalue_reference_v<T>, "an override cannot return T&&");
    if constexpr (std::is_void_v<T>) {
        converter::void_result_from_python(result);
    } else if constexpr (converter::is_object_manager_v<T>) {
        // Nothing but the result itself refers to the object wrapper made here: a reference to it
        // would dangle as soon as this function returns.
        static_assert(
            !std::is_reference_v<T>,
            "an override's result converts to an object wrapper by value, not by reference");
        handle<> owner(result);
        using traits = converter::object_manager_traits<bare>;
        if (!traits::check(result)) {
            converter::rvalue_from_python_stage1_data nothing{nullptr, nullptr};
            converter::rvalue_from_python_stage2(result, nothing,
                                                 converter::registered<bare>::converters);
        }
        return traits::borrow(result);
    } else if constexpr (std::is_pointer_v<bare> && !std::is_reference_v<T>) {
        return static_cast<T>(converter::pointer_result_from_python(
            result, converter::registered_pointee<bare>::converters));
    } else if constexpr (std::is_lvalue_reference_v<T>) {
        return *static_cast<bare *>(converter::reference_result_from_python(
            result, converter::registered<bare>::converters));
    } else {
        handle<> owner(result);
        converter::registration const &record = converter::registered<bare>::converters;
        // The runtime reads the record's address from the stage-1 result on entry.
        converter::rvalue_from_python_data<bare> data(converter::rvalue_from_python_stage1_data{
            const_cast<void *>(static_cast<void const *>(&record)), nullptr});
        void *value = converter::rvalue_result_from_python(result, data.stage1);
        if (data.built())
            return std::move(*static_cast<bare *>(value));
        return *static_cast<bare const *>(value); // an existing C++ object: copy it
    }
}

// The result of calling an override: converts (once) to the C++ result type of the virtual
// function, as in `return o(x);`. Ignoring it (a void function) just releases it.
class method_result {
public:
    explicit method_result(handle<> result) noexcept : m_result(std::move(result)) {}

    template <class T> operator T() { return result_from_python<T>(take()); }
    // A reference into an existing C++ object. Not for object wrappers: binding one to a const
    // reference (`object const& r = o();`) takes the conversion by value above instead, and the
    // reference extends the life of that value.
    template <class T, class = std::enable_if_t<!converter::is_object_manager_v<T>>>
    operator T &() const {
        return result_from_python<T &>(take());
    }
    // The same conversion, named: o(x).as<int>().
    template <class T> T as() { return result_from_python<T>(take()); }

private:
    PyObject *take() const {
        if (!m_result) {
            PyErr_SetString(PyExc_RuntimeError,
                            "the result of a Python override was already converted");
            throw_error_already_set();
        }
        return m_result.release();
    }
    mutable handle<> m_result;
};

} // namespace detail

namespace detail {

// Whether an argument of type A (as forwarded) reaches an override as the caller's object: a
// modifiable lvalue of a class type, or a pointer to one. Everything else is converted by value.
template <class A, class U = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<A>>>>
inline constexpr bool passed_by_reference_v =
    std::is_class_v<U> && !is_object_v<U> && !is_proxy<U>::value &&
    ((std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>) ||
     (std::is_pointer_v<std::remove_reference_t<A>> &&
      !std::is_const_v<std::remove_pointer_t<std::remove_reference_t<A>>>));

// An argument of an override call: for an object of an exposed class passed by modifiable
// reference or pointer, the instance that refers to the caller's object (a Python subclass
// instance is itself), so that the override's changes are the caller's; otherwise the argument.
template <class A> inline decltype(auto) override_argument(A &&a) {
    if constexpr (passed_by_reference_v<A>) {
        using U = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<A>>>;
        if (converter::registered<U>::converters.m_python_class) {
            PyObject *p = reference_to_python<std::remove_reference_t<A> &>()(a);
            if (!p)
                throw_error_already_set();
            return api::object(handle<>(p));
        }
        PyObject *p = converter::to_python_new_reference(a); // not exposed: by value
        if (!p)
            throw_error_already_set();
        return api::object(handle<>(p));
    } else {
        return static_cast<A &&>(a);
    }
}

} // namespace detail

// What get_override found: the callable when Python replaces the function, None when it does not.
// An override of None holds no reference, so finding that Python does not replace a function
// changes no reference count.
class override {
public:
    // None.
    override() noexcept { adopt(nullptr); }
    explicit override(api::object callable) noexcept {
        PyObject *p = callable.ptr();
        if (p == Py_None)
            p = nullptr;
        else
            Py_INCREF(p);
        adopt(p);
    }
    override(override const &other) noexcept {
        PyObject *p = other.m_callable.ptr();
        Py_XINCREF(p);
        adopt(p);
    }
    override(override &&other) noexcept {
        adopt(other.m_callable.ptr());
        other.adopt(nullptr);
    }
    override &operator=(override other) noexcept {
        PyObject *mine = m_callable.ptr();
        adopt(other.m_callable.ptr());
        other.adopt(mine); // released with `other`
        return *this;
    }
    ~override() {
        if (m_callable.ptr())
            m_callable.~object();
    }

    // True when Python replaces the function.
    explicit operator bool() const noexcept { return m_callable.ptr() != nullptr; }
    bool operator!() const noexcept { return m_callable.ptr() == nullptr; }

    // Calls the override with the arguments converted to Python; a Python exception it raises is
    // thrown as error_already_set. Calling an override that Python does not provide is calling a
    // pure virtual function: RuntimeError "Pure virtual function called".
    // An object of an exposed class passed by modifiable reference or pointer is the caller's
    // (see detail::override_argument); a const reference is converted as a copy.
    template <class... A> detail::method_result operator()(A &&...args) const {
        if (!m_callable.ptr())
            detail::pure_virtual_called();
        return detail::method_result(handle<>(detail::call_object_new_reference(
            m_callable.ptr(), detail::override_argument(static_cast<A &&>(args))...)));
    }

    // The callable, or None.
    api::object const &callable() const noexcept {
        if (m_callable.ptr())
            return m_callable;
        static api::object const *const none = new api::object(); // never released
        return *none;
    }

private:
    // Makes m_callable hold p, a reference of its own or null for None; the previous content is
    // neither released nor destroyed. A null m_callable is never handed out.
    void adopt(PyObject *p) noexcept {
        new (&m_callable) api::object(reinterpret_cast<detail::new_non_null_reference_t *>(p));
    }

    // Destroyed only when it holds a reference; see adopt.
    union {
        api::object m_callable;
    };
};

namespace detail {

template <std::size_t N>
inline override wrapper_base::find_override(char const (&name)[N],
                                            PyTypeObject *class_object) const {
    PyObject *const instance = m_instance;
    if (!instance)
        return override();
    if constexpr (N <= sizeof(no_override_entry::short_text)) {
        PyTypeObject *const type = Py_TYPE(instance);
        no_override_entry const &e = no_override_slot(type, name);
        if (QUORL_PYTHON_LIKELY(e.type == type && e.class_object == class_object &&
                                std::memcmp(e.short_text, name, N) == 0 &&
                                no_override_holds(e, instance)))
            return override();
    }
    return get_override(name, class_object);
}

} // namespace detail

} // namespace quorl::python
