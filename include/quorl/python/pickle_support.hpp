// pickle_support: the base of the types that tell class_<T>::def_pickle how to pickle a class.
#pragma once

#include <type_traits>

namespace quorl::python {

// Derive from pickle_support and define what the class needs, as static member functions:
//   getinitargs(T const&) -> a tuple (or any sequence) of constructor arguments:
//   "__getinitargs__"; getstate(T const&) or getstate(object self) -> the state: "__getstate__";
//   setstate(T&, object state) or setstate(object self, object state): "__setstate__";
// getstate and setstate go together. Set getstate_manages_dict when getstate also saves the
// instance dictionary (self.__dict__); without it, pickling an instance whose dictionary is not
// empty fails with "Incomplete pickle support".
struct pickle_support {
    static constexpr bool getstate_manages_dict = false;
};

namespace detail {

template <class P, class = void> struct has_getinitargs : std::false_type {};
template <class P>
struct has_getinitargs<P, std::void_t<decltype(&P::getinitargs)>> : std::true_type {};
template <class P, class = void> struct has_getstate : std::false_type {};
template <class P> struct has_getstate<P, std::void_t<decltype(&P::getstate)>> : std::true_type {};
template <class P, class = void> struct has_setstate : std::false_type {};
template <class P> struct has_setstate<P, std::void_t<decltype(&P::setstate)>> : std::true_type {};

template <class P> struct pickle_traits {
    static constexpr bool has_getinitargs = detail::has_getinitargs<P>::value;
    static constexpr bool has_getstate = detail::has_getstate<P>::value;
    static constexpr bool has_setstate = detail::has_setstate<P>::value;
};

} // namespace detail
} // namespace quorl::python
