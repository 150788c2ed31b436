// raw_function: a function that receives its positional arguments as a tuple and its keyword
// arguments as a dict, untouched.
#pragma once

#include <quorl/python/dict.hpp>
#include <quorl/python/object/function.hpp>
#include <quorl/python/tuple.hpp>

#include <cstddef>
#include <utility>

namespace quorl::python {

namespace detail {

// Calls f(tuple args, dict kwargs) and returns its result as an object; empty kwargs when none.
template <class F> class raw_caller final : public objects::py_function_impl_base {
public:
    raw_caller(F f, unsigned min_args) : m_f(std::move(f)), m_min_args(min_args) {}

    PyObject *operator()(PyObject *args, PyObject *keywords) override {
        tuple positional(python::borrowed(args));
        dict named = keywords ? dict(python::borrowed(keywords)) : dict();
        api::object result(m_f(positional, named));
        return compat::new_ref(result.ptr());
    }
    unsigned min_arity() const override { return m_min_args; }
    unsigned max_arity() const override { return objects::raw_arity; }
    objects::signature_info signature() const override {
        static objects::signature_entry const elements[] = {{"object", nullptr, false},
                                                            {nullptr, nullptr, false}};
        return {elements, elements};
    }

private:
    F m_f;
    unsigned m_min_args;
};

} // namespace detail

// f is called as f(tuple, dict) and returns anything convertible to an object. Calls with fewer
// than min_args arguments (positional and keyword together) do not reach it.
template <class F> api::object raw_function(F f, std::size_t min_args = 0) {
    return detail::make_raw_function(objects::py_function(
        new detail::raw_caller<F>(std::move(f), static_cast<unsigned>(min_args))));
}

} // namespace quorl::python
