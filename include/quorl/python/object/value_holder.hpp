// objects::value_holder<T>: a holder that contains the C++ value itself.
#pragma once

#include <quorl/python/detail/wrapper_base.hpp>
#include <quorl/python/instance_holder.hpp>
#include <quorl/python/object/inheritance.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace quorl::python::detail {
// T from the arguments: T(args...), or brace initialisation for an aggregate without such a
// constructor (a struct of public members). The result initialises its destination directly,
// so T needs no copy or move constructor.
template <class T, class... Args> T construct_value(Args &&...args) {
    if constexpr (std::is_constructible_v<T, Args &&...>) {
        return T(std::forward<Args>(args)...);
    } else {
        static_assert(std::is_aggregate_v<T>,
                      "init<A...>(): the class has no constructor taking these arguments (and is "
                      "no aggregate that brace initialisation could build from them)");
#if defined(__GNUC__)
#pragma GCC diagnostic push // members without an argument are value-initialised, as intended
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
        return T{std::forward<Args>(args)...};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }
}
} // namespace quorl::python::detail

namespace quorl::python::objects {

// Holds a T by value. Asked for T it gives the value's address; asked for another type it gives
// the address of that base subobject through the registered upcasts, or null.
template <class T> class value_holder final : public instance_holder {
    static_assert(!std::is_reference_v<T> && !std::is_const_v<T>,
                  "value_holder<T>: T must be a plain (non-const, non-reference) class type");

public:
    using held_type = T;

    // A value whose destructor is trivial, and that is no wrapper (whose owner is reset), leaves
    // nothing to run (instance_holder::nothing_to_run); the holder derives from instance_holder
    // alone, so it starts its memory.
    static constexpr bool runs_nothing =
        std::is_trivially_destructible_v<T> && !std::is_base_of_v<python::detail::wrapper_base, T>;

    // `self` is the Python object the holder is built for (not owned); the arguments go to T's
    // constructor. A T derived from wrapper_base learns `self` as its owner (for overrides).
    template <class... Args>
    explicit value_holder(PyObject *self, Args &&...args)
        : m_held(python::detail::construct_value<T>(std::forward<Args>(args)...)) {
        detail::initialize_wrapper(self, std::addressof(m_held));
    }
    // The value loses its owner before it is destroyed: a virtual function its destructor calls
    // finds no Python override (the owner is going away) and runs the C++ implementation.
    ~value_holder() override {
        python::detail::initialize_wrapper(static_cast<PyObject *>(nullptr),
                                           std::addressof(m_held));
    }

    void *held_address(type_info type, bool) override {
        void *p = std::addressof(m_held);
        type_info const own = type_id<T>();
        return type == own ? p : find_static_type(p, own, type);
    }

    // A value with no destructor code releases nothing.
    bool may_release_objects() const noexcept override {
        return !std::is_trivially_destructible_v<T>;
    }

    T &held() noexcept { return m_held; }
    T *held_object() noexcept { return std::addressof(m_held); }

private:
    T m_held;
};

} // namespace quorl::python::objects
