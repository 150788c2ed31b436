// wrapper<T>: the base of a C++ class that lets Python subclasses override T's virtual functions.
//
//   struct Shape { virtual ~Shape() = default; virtual double area() const = 0;
//                  virtual std::string name() const { return "shape"; } };
//   struct ShapeWrap : Shape, wrapper<Shape> {
//       double area() const override { return get_override("area")(); }   // pure: raises
//       std::string name() const override {                               // with a default
//           if (override o = get_override("name")) return o();
//           return Shape::name();
//       }
//   };
//
// get_override("name") returns the Python function when the Python object that owns this C++
// object replaces "name" (a method of a Python subclass, or a callable set on the instance), and
// an empty override otherwise; calling an empty override raises RuntimeError "Pure virtual
// function called". Results convert to the virtual function's result type; a Python exception
// raised by the override propagates to the C++ caller as error_already_set (and from there to
// Python, when Python made the outer call).
#pragma once

#include <quorl/python/converter/registered.hpp>
#include <quorl/python/detail/wrapper_base.hpp>
#include <quorl/python/override.hpp>

#include <type_traits>

namespace quorl::python {

template <class T> class wrapper : public detail::wrapper_base {
public:
    using wrapped_type = T;

protected:
    wrapper() noexcept = default;
    wrapper(wrapper const &) noexcept = default;
    wrapper &operator=(wrapper const &) noexcept = default;
    ~wrapper() = default;

    // The override of `name`, judged against the Python class registered for T: a function that
    // class (or a wrapped base of it) provides is the C++ implementation, not an override. A
    // string literal takes the inline check of a recorded decision; any other name (a `char
    // const*`, or what converts to one) the runtime's lookup.
    template <class Name> override get_override(Name const &name) const {
        PyTypeObject *const class_object = converter::registered<T>::converters.m_python_class;
        if constexpr (std::is_array_v<Name>) {
            static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<Name>>, char>,
                          "get_override takes the name as UTF-8 text");
            return detail::wrapper_base::find_override(name, class_object);
        } else {
            return detail::wrapper_base::get_override(static_cast<char const *>(name),
                                                      class_object);
        }
    }
};

} // namespace quorl::python
