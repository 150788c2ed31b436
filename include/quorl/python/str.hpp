// str: a value class over Python text strings (the built-in str type), with its methods.
#pragma once

#include <quorl/python/converter/pytype_object_manager_traits.hpp>
#include <quorl/python/detail/wrapper_args.hpp>
#include <quorl/python/list.hpp>
#include <quorl/python/object.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorl::python {

// Wraps a Python text string in a C++ value type built in two layers. The lower class has ordinary
// methods whose arguments are already Python objects; the upper class adds templates that convert
// each C++ argument and forward to the lower method of the same name. C++ text goes to the
// constructors as a pointer with a length or an end, while other values become Python objects
// first and then pass through str(). The string is held by the api::object base, and the upper
// class adds no data. A traits specialization at the end ties the C++ type to Python's text type.
class str;

namespace detail {

// Methods that return text call the method directly and hold the result as returned; the others
// are attribute calls whose result is converted: integers and truth values checked for errors,
// count through the from-Python conversion of long, split and splitlines always into a new list.
class QUORL_PYTHON_DECL str_base : public api::object {
public:
    // Python strings are immutable, so this and the other text methods leave the receiver alone. A
    // call whose result is dropped has no effect.
    str capitalize() const;
    str center(api::object const &width) const;
    // Each bound has its own overload, so leaving one out means that no object is passed for it.
    // Matches do not overlap: "aa" occurs twice in "aaaa".
    long count(api::object const &sub) const;
    long count(api::object const &sub, api::object const &start) const;
    long count(api::object const &sub, api::object const &start, api::object const &end) const;
#if QUORL_PYTHON_CLASSIC_MEMBERS
    // Python 3 text has no decode method, which is why these members depend on a macro.
    api::object decode() const;
    api::object decode(api::object const &encoding) const;
    api::object decode(api::object const &encoding, api::object const &errors) const;
#endif
    // Returned as a plain object because the encoded result is bytes, not text.
    api::object encode() const;
    api::object encode(api::object const &encoding) const;
    api::object encode(api::object const &encoding, api::object const &errors) const;
    bool endswith(api::object const &suffix) const;
    bool endswith(api::object const &suffix, api::object const &start) const;
    bool endswith(api::object const &suffix, api::object const &start,
                  api::object const &end) const;
    str expandtabs() const;
    str expandtabs(api::object const &tabsize) const;
    // Returns -1 when nothing matches, while 0 is a match at the front, so compare with -1 and do
    // not test the result as a truth value. Positions count characters, not UTF-8 bytes, and
    // cannot be used as offsets into the original C++ buffer when the text is not plain ASCII.
    long find(api::object const &sub) const;
    long find(api::object const &sub, api::object const &start) const;
    long find(api::object const &sub, api::object const &start, api::object const &end) const;
    // Same search as find, but a missing substring raises ValueError, so no result needs to be
    // checked for -1.
    long index(api::object const &sub) const;
    long index(api::object const &sub, api::object const &start) const;
    long index(api::object const &sub, api::object const &start, api::object const &end) const;
    // Python answers False to this and the six tests below for an empty string, so a false result
    // does not prove that an offending character exists.
    bool isalnum() const;
    bool isalpha() const;
    bool isdigit() const;
    bool islower() const;
    bool isspace() const;
    bool istitle() const;
    bool isupper() const;
    // The receiver is the separator and the argument supplies the pieces. The pieces must already
    // be text: Python raises TypeError for a number among them.
    str join(api::object const &sequence) const;
    str ljust(api::object const &width) const;
    str lower() const;
    str lstrip() const;
    str replace(api::object const &old, api::object const &new_) const;
    // The limit counts from the left: replacing "a" by "b" in "aaa" with a limit of 2 gives "bba".
    str replace(api::object const &old, api::object const &new_,
                api::object const &maxcount) const;
    // Searches from the right, but the position still counts from the start: "abc" in "abcabc"
    // gives 3.
    long rfind(api::object const &sub) const;
    long rfind(api::object const &sub, api::object const &start) const;
    long rfind(api::object const &sub, api::object const &start, api::object const &end) const;
    long rindex(api::object const &sub) const;
    long rindex(api::object const &sub, api::object const &start) const;
    long rindex(api::object const &sub, api::object const &start, api::object const &end) const;
    str rjust(api::object const &width) const;
    str rstrip() const;
    // Not the same as splitting on a space: "a  b" with two spaces gives two pieces here, but
    // three, the middle one empty, when " " is passed as the separator.
    list split() const;
    list split(api::object const &sep) const;
    list split(api::object const &sep, api::object const &maxsplit) const;
    // A final line break adds no empty last piece: "a\n" gives one line, while split on "\n" gives
    // two pieces.
    list splitlines() const;
    list splitlines(api::object const &keepends) const;
    bool startswith(api::object const &prefix) const;
    bool startswith(api::object const &prefix, api::object const &start) const;
    bool startswith(api::object const &prefix, api::object const &start,
                    api::object const &end) const;
    str strip() const;
    str swapcase() const;
    str title() const;
    str translate(api::object const &table) const;
    str translate(api::object const &table, api::object const &deletechars) const;
    str upper() const;

    // Copying and moving are public although the other constructors are protected: new strings are
    // made through a derived class such as str.
    str_base(str_base const &) = default;
    str_base(str_base &&) = default;
    str_base &operator=(str_base const &) = default;
    str_base &operator=(str_base &&) = default;
    ~str_base() = default;

protected:
    str_base(); // ""
    // UTF-8 text; a null pointer raises ValueError.
    explicit str_base(char const *s);
    // [start, finish) and (start, length): a length that does not fit a signed size (so also a
    // finish before the start) throws std::range_error "str size > ssize_t_max".
    str_base(char const *start, char const *finish);
    str_base(char const *start, std::size_t length);
    // Explicit, so an arbitrary object is not silently turned into its text form.
    explicit str_base(api::object const &other); // str(other)
    // The pointer type alone selects among this and the next two overloads, and api::object
    // receives it unchanged. Passing the wrong pointer type would upset the reference count.
    explicit str_base(borrowed_reference_t *p) : api::object(p) {}
    explicit str_base(new_reference_t *p) : api::object(p) {}
    explicit str_base(new_non_null_reference_t *p) : api::object(p) {}

private:
    // Static, because a constructor needs the resulting reference to initialise the api::object
    // base, before there is an object to call a method on.
    static new_reference_t *call(api::object const &other);
};

} // namespace detail

// A member template here hides all base overloads of its name. Names that also have a form without
// arguments, such as split, therefore need a using declaration, or that form could not be called
// on a str.
class str : public detail::str_base {
public:
    str() = default;
    // Text from C++ converts implicitly, so py::eval("1 + 2") reads naturally.
    str(char const *s) : str_base(s) {}
    // The range is half open, so finish points one past the last byte and equal pointers give an
    // empty string.
    str(char const *start, char const *finish) : str_base(start, finish) {}
    // Deducing the integer type makes a literal 0 an exact match for a length; otherwise it could
    // also be read as a null finish pointer. A negative length becomes a huge size_t in the cast
    // and is then rejected by the base's size check.
    template <class Int,
              class = std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool> &&
                                       !std::is_same_v<Int, char>>>
    str(char const *start, Int length) : str_base(start, static_cast<std::size_t>(length)) {}
    // Needed beside the string_view overload: implicit conversion allows one user-defined step,
    // and std::string to string_view to str would be two. Passing the size keeps embedded NUL
    // bytes.
    str(std::string const &s) : str_base(s.data(), s.size()) {}
    str(std::string_view s) : str_base(s.data(), s.size()) {}
    // str(x) in Python of anything else, converted from C++ first.
    template <class T,
              class = std::enable_if_t<detail::converts_to_wrapper_v<str, T> &&
                                       !std::is_convertible_v<T const &, std::string_view>>>
    explicit str(T const &other) : str_base(detail::object_arg(other)) {}

    // Adoption as by api::object; the referent's type is not checked.
    explicit str(detail::borrowed_reference_t *p) : str_base(p) {}
    explicit str(detail::new_reference_t *p) : str_base(p) {}
    explicit str(detail::new_non_null_reference_t *p) : str_base(p) {}

    using str_base::capitalize;
    // The qualified call is essential in this and the other forwarding templates. An unqualified
    // center would find this template again and recurse without end.
    template <class T0> str center(T0 const &width) const {
        return str_base::center(detail::object_arg(width));
    }
    template <class T0> long count(T0 const &sub) const {
        return str_base::count(detail::object_arg(sub));
    }
    template <class T0, class T1> long count(T0 const &sub, T1 const &start) const {
        return str_base::count(detail::object_arg(sub), detail::object_arg(start));
    }
    // Each argument has its own type parameter, so text and numbers mix freely, as in count("a",
    // 1, -1). A negative bound counts from the end, as in a Python slice.
    template <class T0, class T1, class T2>
    long count(T0 const &sub, T1 const &start, T2 const &end) const {
        return str_base::count(detail::object_arg(sub), detail::object_arg(start),
                               detail::object_arg(end));
    }
#if QUORL_PYTHON_CLASSIC_MEMBERS
    using str_base::decode;
    template <class T0> api::object decode(T0 const &encoding) const {
        return str_base::decode(detail::object_arg(encoding));
    }
    template <class T0, class T1> api::object decode(T0 const &encoding, T1 const &errors) const {
        return str_base::decode(detail::object_arg(encoding), detail::object_arg(errors));
    }
#endif
    using str_base::encode;
    // An argument that is exactly an api::object selects the base overload brought in above, since
    // a non-template wins an equal match. Other types come through here and are converted.
    template <class T0> api::object encode(T0 const &encoding) const {
        return str_base::encode(detail::object_arg(encoding));
    }
    template <class T0, class T1> api::object encode(T0 const &encoding, T1 const &errors) const {
        return str_base::encode(detail::object_arg(encoding), detail::object_arg(errors));
    }
    template <class T0> bool endswith(T0 const &suffix) const {
        return str_base::endswith(detail::object_arg(suffix));
    }
    template <class T0, class T1> bool endswith(T0 const &suffix, T1 const &start) const {
        return str_base::endswith(detail::object_arg(suffix), detail::object_arg(start));
    }
    template <class T0, class T1, class T2>
    bool endswith(T0 const &suffix, T1 const &start, T2 const &end) const {
        return str_base::endswith(detail::object_arg(suffix), detail::object_arg(start),
                                  detail::object_arg(end));
    }
    using str_base::expandtabs;
    template <class T0> str expandtabs(T0 const &tabsize) const {
        return str_base::expandtabs(detail::object_arg(tabsize));
    }
    template <class T0> long find(T0 const &sub) const {
        return str_base::find(detail::object_arg(sub));
    }
    template <class T0, class T1> long find(T0 const &sub, T1 const &start) const {
        return str_base::find(detail::object_arg(sub), detail::object_arg(start));
    }
    // In "banana", find("na") gives 2 and find("na", 3) gives 4, but find("na", 3, 5) gives -1,
    // because the match must lie wholly inside the range.
    template <class T0, class T1, class T2>
    long find(T0 const &sub, T1 const &start, T2 const &end) const {
        return str_base::find(detail::object_arg(sub), detail::object_arg(start),
                              detail::object_arg(end));
    }
    template <class T0> long index(T0 const &sub) const {
        return str_base::index(detail::object_arg(sub));
    }
    template <class T0, class T1> long index(T0 const &sub, T1 const &start) const {
        return str_base::index(detail::object_arg(sub), detail::object_arg(start));
    }
    template <class T0, class T1, class T2>
    long index(T0 const &sub, T1 const &start, T2 const &end) const {
        return str_base::index(detail::object_arg(sub), detail::object_arg(start),
                               detail::object_arg(end));
    }
    using str_base::isalnum;
    using str_base::isalpha;
    using str_base::isdigit;
    using str_base::islower;
    using str_base::isspace;
    using str_base::istitle;
    using str_base::isupper;
    template <class T0> str join(T0 const &sequence) const {
        return str_base::join(detail::object_arg(sequence));
    }
    template <class T0> str ljust(T0 const &width) const {
        return str_base::ljust(detail::object_arg(width));
    }
    using str_base::lower;
    using str_base::lstrip;
    // Two type parameters are needed even for two literals: "a" and "bcd" are arrays of different
    // lengths, so a single parameter could not be deduced.
    template <class T0, class T1> str replace(T0 const &old, T1 const &new_) const {
        return str_base::replace(detail::object_arg(old), detail::object_arg(new_));
    }
    template <class T0, class T1, class T2>
    str replace(T0 const &old, T1 const &new_, T2 const &maxcount) const {
        return str_base::replace(detail::object_arg(old), detail::object_arg(new_),
                                 detail::object_arg(maxcount));
    }
    template <class T0> long rfind(T0 const &sub) const {
        return str_base::rfind(detail::object_arg(sub));
    }
    template <class T0, class T1> long rfind(T0 const &sub, T1 const &start) const {
        return str_base::rfind(detail::object_arg(sub), detail::object_arg(start));
    }
    template <class T0, class T1, class T2>
    long rfind(T0 const &sub, T1 const &start, T2 const &end) const {
        return str_base::rfind(detail::object_arg(sub), detail::object_arg(start),
                               detail::object_arg(end));
    }
    template <class T0> long rindex(T0 const &sub) const {
        return str_base::rindex(detail::object_arg(sub));
    }
    template <class T0, class T1> long rindex(T0 const &sub, T1 const &start) const {
        return str_base::rindex(detail::object_arg(sub), detail::object_arg(start));
    }
    template <class T0, class T1, class T2>
    long rindex(T0 const &sub, T1 const &start, T2 const &end) const {
        return str_base::rindex(detail::object_arg(sub), detail::object_arg(start),
                                detail::object_arg(end));
    }
    template <class T0> str rjust(T0 const &width) const {
        return str_base::rjust(detail::object_arg(width));
    }
    using str_base::rstrip;
    using str_base::split;
    template <class T0> list split(T0 const &sep) const {
        return str_base::split(detail::object_arg(sep));
    }
    // The limit counts splits, not pieces: "a,b,c" split on "," with a limit of 1 gives "a" and
    // "b,c".
    template <class T0, class T1> list split(T0 const &sep, T1 const &maxsplit) const {
        return str_base::split(detail::object_arg(sep), detail::object_arg(maxsplit));
    }
    using str_base::splitlines;
    template <class T0> list splitlines(T0 const &keepends) const {
        return str_base::splitlines(detail::object_arg(keepends));
    }
    // Python also accepts a tuple of prefixes here and answers True if one of them matches; the
    // same goes for endswith.
    template <class T0> bool startswith(T0 const &prefix) const {
        return str_base::startswith(detail::object_arg(prefix));
    }
    template <class T0, class T1> bool startswith(T0 const &prefix, T1 const &start) const {
        return str_base::startswith(detail::object_arg(prefix), detail::object_arg(start));
    }
    template <class T0, class T1, class T2>
    bool startswith(T0 const &prefix, T1 const &start, T2 const &end) const {
        return str_base::startswith(detail::object_arg(prefix), detail::object_arg(start),
                                    detail::object_arg(end));
    }
    using str_base::strip;
    using str_base::swapcase;
    using str_base::title;
    template <class T0> str translate(T0 const &table) const {
        return str_base::translate(detail::object_arg(table));
    }
    template <class T0, class T1> str translate(T0 const &table, T1 const &deletechars) const {
        return str_base::translate(detail::object_arg(table), detail::object_arg(deletechars));
    }
    using str_base::upper;
};

namespace converter {
// Must be visible before a conversion to or from str is instantiated in a translation unit, since
// a template cannot be specialised after its first implicit use.
template <>
struct object_manager_traits<str> : pytype_object_manager_traits<compat::text_type_address, str> {
};
} // namespace converter

} // namespace quorl::python
