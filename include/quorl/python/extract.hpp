// extract<T>(obj): a C++ value, reference or pointer from a Python object.
//
//   extract<int> x(obj);
//   if (x.check()) use(x());   // check() runs stage 1 only; x() converts (stage 2 at most once)
//
// By-value targets are built in the extractor's own storage and destroyed with it exactly once;
// extract<T const&> refers into that storage. References and pointers find an existing C++ object
// (None gives a null pointer). A failed conversion raises TypeError with the library's message.
#pragma once

#include <quorl/python/converter/arg_from_python.hpp>
#include <quorl/python/converter/from_python.hpp>
#include <quorl/python/converter/object_manager.hpp>
#include <quorl/python/converter/registered.hpp>
#include <quorl/python/converter/rvalue_from_python_data.hpp>
#include <quorl/python/converter/shared_ptr_from_python.hpp>
#include <quorl/python/object_core.hpp>

#include <type_traits>

namespace quorl::python {

namespace converter::detail {

// By-value and const-reference extraction. The constructor looks for a converter and the call
// operator runs it, so a caller can test with check() and pay for the conversion only when the
// value is wanted. For T const& the result points into m_argument, so it must not be used after
// the extractor is destroyed.
template <class T> class extract_rvalue {
public:
    using value_type = std::remove_cv_t<std::remove_reference_t<T>>;
    using result_type = std::conditional_t<std::is_reference_v<T>, value_type const &, value_type>;

    explicit extract_rvalue(PyObject *source) : m_source(borrowed(source)), m_argument(source) {}

    bool check() const noexcept { return m_argument.convertible(); }
    result_type operator()() const { return m_argument(); }
    operator result_type() const { return (*this)(); }

private:
    // Declared before m_argument so that it is constructed first and destroyed last.
    api::object m_source; // keeps the source alive for the conversion below, which borrows it
    // Mutable because the const call operator may still have to build the value in this storage.
    mutable rvalue_arg_from_python<value_type> m_argument;
};

template <class T> class extract_reference {
public:
    using value_type = std::remove_reference_t<T>;
    using result_type = T;

    // The whole lookup happens here; check() and the call operator only read its outcome.
    explicit extract_reference(PyObject *source)
        : m_source(borrowed(source)),
          m_result(get_lvalue_from_python(source, registered<value_type>::converters)) {}

    bool check() const noexcept { return m_result != nullptr; }
    result_type operator()() const {
        if (!m_result)
            throw_no_reference_from_python(m_source.ptr(), registered<value_type>::converters);
        // The reference owns nothing: it stays valid only while something, such as m_source, keeps
        // the Python object alive and that object keeps its C++ object.
        return *static_cast<value_type *>(m_result);
    }
    operator result_type() const { return (*this)(); }

private:
    api::object m_source;
    void *m_result;
};

// A null m_result has two meanings here, None or no matching C++ object, and m_source tells them
// apart. For None, check() is true and the call returns a null pointer; for an object with no
// pointee inside, check() is false and the call throws.
template <class T> class extract_pointer {
public:
    using result_type = std::remove_cv_t<T>;
    using pointee = std::remove_pointer_t<result_type>;

    explicit extract_pointer(PyObject *source)
        : m_source(borrowed(source)),
          m_result(source == Py_None
                       ? nullptr
                       : get_lvalue_from_python(source, registered<pointee>::converters)) {}

    bool check() const noexcept { return m_source.is_none() || m_result != nullptr; }
    result_type operator()() const {
        if (!check())
            throw_no_pointer_from_python(m_source.ptr(), registered<pointee>::converters);
        return static_cast<result_type>(m_result);
    }
    operator result_type() const { return (*this)(); }

private:
    api::object m_source;
    void *m_result;
};

// For types that manage a Python object themselves: no converter is searched for, the traits test
// the object's type and wrap it.
template <class T> class extract_object {
public:
    using value_type = std::remove_cv_t<std::remove_reference_t<T>>;
    using result_type = value_type;
    using traits = object_manager_traits<value_type>;

    explicit extract_object(PyObject *source) : m_source(borrowed(source)) {}

    bool check() const { return traits::check(m_source.ptr()); }
    result_type operator()() const {
        if (!check()) {
            // Empty stage 1 data stands for "no converter found", so stage 2 is called for the
            // error it raises, not for a value.
            rvalue_from_python_stage1_data none{nullptr, nullptr};
            rvalue_from_python_stage2(m_source.ptr(), none, registered<value_type>::converters);
        }
        return traits::borrow(m_source.ptr());
    }
    operator result_type() const { return (*this)(); }

private:
    api::object m_source;
};

// The order of the tests matters. Object managers go first, then X* by value, then X&; the rest is
// converted as an rvalue. So int and X const& give extract_rvalue, and so does X* const&, because
// a reference to a pointer fails the pointer test.
template <class T> struct select_extract {
    using bare = std::remove_cv_t<std::remove_reference_t<T>>;
    static_assert(!std::is_rvalue_reference_v<T>, "extract<T&&> is not supported: use extract<T>");
    using type = std::conditional_t<
        is_object_manager_v<T>, extract_object<T>,
        std::conditional_t<std::is_pointer_v<bare> && !std::is_reference_v<T>, extract_pointer<T>,
                           std::conditional_t<std::is_lvalue_reference_v<T> &&
                                                  !std::is_const_v<std::remove_reference_t<T>>,
                                              extract_reference<T>, extract_rvalue<T>>>>;
};

} // namespace converter::detail

template <class T> class extract : public converter::detail::select_extract<T>::type {
    using base = typename converter::detail::select_extract<T>::type;

public:
    explicit extract(PyObject *source) : base(source) {}
    // The base takes its own reference, so the extractor may outlive the object passed in.
    explicit extract(api::object const &source) : base(source.ptr()) {}
};

} // namespace quorl::python
