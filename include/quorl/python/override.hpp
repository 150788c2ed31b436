// override: a Python function that replaces a C++ virtual function, and the result of calling it.
#pragma once

#include <quorl/python/detail/wrapper_base.hpp>
#include <quorl/python/object.hpp>

#include <utility>

namespace quorl::python {

namespace detail {

// The result of calling an override: converts to the C++ result type the virtual function
// returns. A result of the wrong type raises the conversion's TypeError as error_already_set.
class method_result {
public:
    explicit method_result(api::object result) noexcept : m_result(std::move(result)) {}

    operator api::object() const& { return m_result; }
    operator api::object() && { return std::move(m_result); }

    api::object const& get() const noexcept { return m_result; }

private:
    api::object m_result;
};

} // namespace detail

// What get_override found: the callable when Python replaces the function, None when it does not.
class override {
public:
    explicit override(api::object callable) noexcept : m_callable(std::move(callable)) {}

    // True when Python replaces the function.
    explicit operator bool() const noexcept { return !m_callable.is_none(); }
    bool operator!() const noexcept { return m_callable.is_none(); }

    // Calls the override; a Python exception it raises is thrown as error_already_set.
    template <class... A> detail::method_result operator()(A const&... args) const {
        return detail::method_result(m_callable(args...));
    }

    api::object const& callable() const noexcept { return m_callable; }

private:
    api::object m_callable;
};

} // namespace quorl::python
