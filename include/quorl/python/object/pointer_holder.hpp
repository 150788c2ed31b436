// objects::pointer_holder<Pointer, T>: a holder that owns or refers to a C++ object through a
// pointer: std::unique_ptr<T>, std::shared_ptr<T> or a non-owning T*.
#pragma once

#include <quorl/python/detail/wrapper_base.hpp>
#include <quorl/python/instance_holder.hpp>
#include <quorl/python/object/inheritance.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace quorl::python::detail {

template <class Pointer> struct pointer_traits; // which pointers a holder may keep
template <class T> struct pointer_traits<T *> {
    using element_type = T;
    static T *get(T *p) noexcept { return p; }
};
template <class T, class D> struct pointer_traits<std::unique_ptr<T, D>> {
    using element_type = T;
    static T *get(std::unique_ptr<T, D> const &p) noexcept { return p.get(); }
};
template <class T> struct pointer_traits<std::shared_ptr<T>> {
    using element_type = T;
    static T *get(std::shared_ptr<T> const &p) noexcept { return p.get(); }
};

// For objects derived from wrapper_base: the holder attaches its Python object as the owner when
// the object has none yet, and detaches it again when the holder goes (the object may outlive
// the Python object: a shared or C++-owned one). Empty for every other type.
template <bool IsWrapper> struct owner_link {
    template <class T> void attach(PyObject *, T *) noexcept {}
    template <class T> void detach(T *) noexcept {}
};
template <> struct owner_link<true> {
    template <class T> void attach(PyObject *self, T *p) noexcept {
        if (p && !wrapper_owner(p)) {
            initialize_wrapper(self, p);
            m_attached = true;
        }
    }
    template <class T> void detach(T *p) noexcept {
        if (m_attached && p)
            initialize_wrapper(static_cast<PyObject *>(nullptr), p);
    }
    bool m_attached = false;
};

} // namespace quorl::python::detail

namespace quorl::python::objects {

// The object pointed to is found as its own type T, and as any registered base or (for
// polymorphic T) derived type through the inheritance graph. Asked for the pointer type itself it
// gives the address of the pointer object, except that with `null_shared_ptr_only` set it does so
// only when the pointer is null (a non-null one is converted by the shared-pointer converter,
// which keeps the Python owner alive).
template <class Pointer, class T = typename detail::pointer_traits<Pointer>::element_type>
class pointer_holder final
    : public instance_holder,
      private detail::owner_link<std::is_base_of_v<detail::wrapper_base, std::remove_cv_t<T>>> {
    using traits = detail::pointer_traits<Pointer>;
    using link = detail::owner_link<std::is_base_of_v<detail::wrapper_base, std::remove_cv_t<T>>>;
    static_assert(
        std::is_same_v<std::remove_cv_t<typename traits::element_type>, std::remove_cv_t<T>>,
        "pointer_holder<Pointer, T>: Pointer must point to T");
    using value_type = std::remove_cv_t<T>;

public:
    using pointer_type = Pointer;
    using held_type = value_type;

    // Keeps `p`; a raw pointer is not owned and must outlive the Python object.
    pointer_holder(PyObject *self, Pointer &&p) : m_p(std::move(p)) {
        link::attach(self, const_cast<value_type *>(traits::get(m_p)));
    }
    // A copy of `p` (a shared or raw pointer).
    pointer_holder(PyObject *self, Pointer const &p) : m_p(p) {
        link::attach(self, const_cast<value_type *>(traits::get(m_p)));
    }
    ~pointer_holder() override { link::detach(const_cast<value_type *>(traits::get(m_p))); }

    void *held_address(type_info type, bool null_shared_ptr_only) override {
        if (type == type_id<Pointer>() && !(null_shared_ptr_only && traits::get(m_p)))
            return std::addressof(m_p);
        auto *p = const_cast<value_type *>(traits::get(m_p));
        if (!p)
            return nullptr;
        type_info const own = type_id<value_type>();
        if (type == own)
            return p;
        if constexpr (has_dynamic_type<value_type>)
            return find_dynamic_type(p, own, type);
        else
            return find_static_type(p, own, type);
    }

    bool owns_object() const noexcept override {
        return !std::is_pointer_v<Pointer> && traits::get(m_p) != nullptr;
    }
    void *unique_address(type_info type) noexcept override {
        if constexpr (std::is_same_v<Pointer, std::unique_ptr<T>>)
            return m_p ? held_address(type, false) : nullptr;
        else
            return nullptr;
    }
    void release_ownership() noexcept override {
        // As when a std::unique_ptr<T> parameter moves the pointer out: the object keeps the
        // Python owner it was attached to.
        if constexpr (std::is_same_v<Pointer, std::unique_ptr<T>>)
            (void)m_p.release();
    }

    Pointer &pointer() noexcept { return m_p; }
    value_type *held_object() const noexcept { return const_cast<value_type *>(traits::get(m_p)); }

private:
    Pointer m_p;
};

} // namespace quorl::python::objects
