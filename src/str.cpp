// str: construction with the size check, and the forwarded methods.
#include "python_compat.hpp"

#include <quorl/python/str.hpp>

#include "builtin_wrappers.hpp"

#include <stdexcept>

namespace quorl::python::detail {

namespace {

// PyObject_CallMethod on the referent; the result is held as returned.
template <class... A>
str call_text_method(api::object const &self, char const *name, char const *format, A... args) {
    // Each format used with this helper is parenthesised so the arguments always form a tuple. A
    // bare "O" would let PyObject_CallMethod spread a tuple argument into several separate
    // arguments. The arguments are variadic, so the number of O codes must match the number of
    // pointers passed; the compiler does not check this.
    return str(new_reference(compat::call_method(self.ptr(), name, format, args...)));
}

// Turns an integer result into a C long, or throws with the Python error still pending. No error
// may be pending on entry, because the check cannot tell an older error from one raised by this
// read.
long as_long(api::object const &x) {
    long n = compat::read_long(x.ptr());
    // The value alone cannot signal failure, since -1 is also a valid result: a find that misses
    // reads as -1 with no error set and must be returned, not thrown.
    if (PyErr_Occurred())
        throw_error_already_set();
    return n;
}

// Goes through the integer value, which works because Python's bool is a subclass of int: True
// reads as 1 and False as 0. A failed read throws from as_long rather than counting as false.
bool as_truth(api::object const &x) {
    return as_long(x) != 0;
}

// Shared by the pointer-pair and pointer-length constructors. Failures leave by two routes: a bad
// size throws std::range_error without setting a Python error, while a null pointer with a
// non-zero length sets ValueError and throws through throw_error_already_set.
PyObject *text_from_size(char const *start, std::size_t length) {
    auto n = static_cast<Py_ssize_t>(length);
    // Python sizes are signed, so a length above the Py_ssize_t maximum turns negative in the cast
    // and is caught here before it reaches the C API.
    if (n < 0)
        throw std::range_error("str size > ssize_t_max");
    if (!start && n != 0) {
        PyErr_SetString(PyExc_ValueError, "str from a null character pointer");
        throw_error_already_set();
    }
    // A null start gets this far only when n is 0, so the literal merely supplies a non-null
    // pointer and no characters are read from it.
    return compat::text_from_size(start ? start : "", n);
}

} // namespace

// Calls the text type with the object as its one argument, as str(other) does in Python, so
// arbitrary objects are converted instead of being rejected. The trailing nullptr ends the
// variadic argument list and must stay last.
new_reference_t *str_base::call(api::object const &other) {
    return new_reference(PyObject_CallFunctionObjArgs(
        reinterpret_cast<PyObject *>(compat::text_type()), other.ptr(), nullptr));
}

str_base::str_base() : api::object(new_reference(compat::text_from_string(""))) {}

// For a null pointer the comma expression sets ValueError and then yields null, so new_reference
// receives the same null with a pending error that a failed C API call would give it.
str_base::str_base(char const *s)
    : api::object(new_reference(
          s ? compat::text_from_string(s)
            : (PyErr_SetString(PyExc_ValueError, "str from a null character pointer"), nullptr))) {
}

// The range is half-open, so finish itself is not read. If finish lies 3 before start, the
// difference -3 becomes a huge size_t, turns back into -3 in text_from_size and ends as
// std::range_error. Two null pointers differ by 0 and give an empty string.
str_base::str_base(char const *start, char const *finish)
    : api::object(new_reference(text_from_size(start, static_cast<std::size_t>(finish - start)))) {
}

str_base::str_base(char const *start, std::size_t length)
    : api::object(new_reference(text_from_size(start, length))) {}

str_base::str_base(api::object const &other) : api::object(call(other)) {}

str str_base::capitalize() const {
    return call_text_method(*this, "capitalize", "()");
}
str str_base::center(api::object const &width) const {
    return call_text_method(*this, "center", "(O)", width.ptr());
}
long str_base::count(api::object const &sub) const {
    return extract_long(call_method(*this, "count", sub));
}
long str_base::count(api::object const &sub, api::object const &start) const {
    return extract_long(call_method(*this, "count", sub, start));
}
long str_base::count(api::object const &sub, api::object const &start,
                     api::object const &end) const {
    return extract_long(call_method(*this, "count", sub, start, end));
}
#if QUORL_PYTHON_CLASSIC_MEMBERS
// The decode overloads exist only when QUORL_PYTHON_CLASSIC_MEMBERS is non-zero; Python 3 text
// strings have no such method.
api::object str_base::decode() const {
    return call_method(*this, "decode");
}
api::object str_base::decode(api::object const &encoding) const {
    return call_method(*this, "decode", encoding);
}
api::object str_base::decode(api::object const &encoding, api::object const &errors) const {
    return call_method(*this, "decode", encoding, errors);
}
#endif
// Returns a plain object rather than str because on Python 3 encoding produces bytes, not text.
api::object str_base::encode() const {
    return call_method(*this, "encode");
}
api::object str_base::encode(api::object const &encoding) const {
    return call_method(*this, "encode", encoding);
}
api::object str_base::encode(api::object const &encoding, api::object const &errors) const {
    return call_method(*this, "encode", encoding, errors);
}
bool str_base::endswith(api::object const &suffix) const {
    return as_truth(call_method(*this, "endswith", suffix));
}
bool str_base::endswith(api::object const &suffix, api::object const &start) const {
    return as_truth(call_method(*this, "endswith", suffix, start));
}
bool str_base::endswith(api::object const &suffix, api::object const &start,
                        api::object const &end) const {
    return as_truth(call_method(*this, "endswith", suffix, start, end));
}
str str_base::expandtabs() const {
    return call_text_method(*this, "expandtabs", "()");
}
str str_base::expandtabs(api::object const &tabsize) const {
    return call_text_method(*this, "expandtabs", "(O)", tabsize.ptr());
}
// A miss is an ordinary result of -1, so callers must test for it before using the value as a
// position.
long str_base::find(api::object const &sub) const {
    return as_long(call_method(*this, "find", sub));
}
// Bounds are passed on as Python objects, so Python itself interprets negative values, which count
// from the end of the string.
long str_base::find(api::object const &sub, api::object const &start) const {
    return as_long(call_method(*this, "find", sub, start));
}
long str_base::find(api::object const &sub, api::object const &start,
                    api::object const &end) const {
    return as_long(call_method(*this, "find", sub, start, end));
}
// Unlike find, a miss raises ValueError in Python and does not come back as -1.
long str_base::index(api::object const &sub) const {
    return as_long(call_method(*this, "index", sub));
}
long str_base::index(api::object const &sub, api::object const &start) const {
    return as_long(call_method(*this, "index", sub, start));
}
long str_base::index(api::object const &sub, api::object const &start,
                     api::object const &end) const {
    return as_long(call_method(*this, "index", sub, start, end));
}
// This and the other is-predicates follow Python in answering false for an empty string.
bool str_base::isalnum() const {
    return as_truth(call_method(*this, "isalnum"));
}
bool str_base::isalpha() const {
    return as_truth(call_method(*this, "isalpha"));
}
bool str_base::isdigit() const {
    return as_truth(call_method(*this, "isdigit"));
}
bool str_base::islower() const {
    return as_truth(call_method(*this, "islower"));
}
bool str_base::isspace() const {
    return as_truth(call_method(*this, "isspace"));
}
bool str_base::istitle() const {
    return as_truth(call_method(*this, "istitle"));
}
bool str_base::isupper() const {
    return as_truth(call_method(*this, "isupper"));
}
// The referent is the separator and the argument supplies the pieces. The parentheses matter here:
// with a bare "O", the tuple ("a", "b") would reach join as two arguments instead of one sequence.
str str_base::join(api::object const &sequence) const {
    return call_text_method(*this, "join", "(O)", sequence.ptr());
}
str str_base::ljust(api::object const &width) const {
    return call_text_method(*this, "ljust", "(O)", width.ptr());
}
str str_base::lower() const {
    return call_text_method(*this, "lower", "()");
}
str str_base::lstrip() const {
    return call_text_method(*this, "lstrip", "()");
}
str str_base::replace(api::object const &old, api::object const &new_) const {
    return call_text_method(*this, "replace", "(OO)", old.ptr(), new_.ptr());
}
// Replacement runs from the left and stops after maxcount: "aaa" with "a" to "b" and 2 gives
// "bba".
str str_base::replace(api::object const &old, api::object const &new_,
                      api::object const &maxcount) const {
    return call_text_method(*this, "replace", "(OOO)", old.ptr(), new_.ptr(), maxcount.ptr());
}
long str_base::rfind(api::object const &sub) const {
    return as_long(call_method(*this, "rfind", sub));
}
long str_base::rfind(api::object const &sub, api::object const &start) const {
    return as_long(call_method(*this, "rfind", sub, start));
}
long str_base::rfind(api::object const &sub, api::object const &start,
                     api::object const &end) const {
    return as_long(call_method(*this, "rfind", sub, start, end));
}
// Searches from the right but still reports the position counted from the start; a miss raises
// ValueError, where rfind gives -1.
long str_base::rindex(api::object const &sub) const {
    return as_long(call_method(*this, "rindex", sub));
}
long str_base::rindex(api::object const &sub, api::object const &start) const {
    return as_long(call_method(*this, "rindex", sub, start));
}
long str_base::rindex(api::object const &sub, api::object const &start,
                      api::object const &end) const {
    return as_long(call_method(*this, "rindex", sub, start, end));
}
str str_base::rjust(api::object const &width) const {
    return call_text_method(*this, "rjust", "(O)", width.ptr());
}
str str_base::rstrip() const {
    return call_text_method(*this, "rstrip", "()");
}
// With no separator Python splits on runs of whitespace and yields no empty pieces, whereas an
// explicit separator keeps them: "a,,b" split on "," has three items.
list str_base::split() const {
    return list(call_method(*this, "split"));
}
list str_base::split(api::object const &sep) const {
    return list(call_method(*this, "split", sep));
}
// maxsplit limits the cuts, not the pieces: "a,b,c" split on "," with 1 gives "a" and "b,c".
list str_base::split(api::object const &sep, api::object const &maxsplit) const {
    return list(call_method(*this, "split", sep, maxsplit));
}
list str_base::splitlines() const {
    return list(call_method(*this, "splitlines"));
}
list str_base::splitlines(api::object const &keepends) const {
    return list(call_method(*this, "splitlines", keepends));
}
bool str_base::startswith(api::object const &prefix) const {
    return as_truth(call_method(*this, "startswith", prefix));
}
bool str_base::startswith(api::object const &prefix, api::object const &start) const {
    return as_truth(call_method(*this, "startswith", prefix, start));
}
bool str_base::startswith(api::object const &prefix, api::object const &start,
                          api::object const &end) const {
    return as_truth(call_method(*this, "startswith", prefix, start, end));
}
str str_base::strip() const {
    return call_text_method(*this, "strip", "()");
}
str str_base::swapcase() const {
    return call_text_method(*this, "swapcase", "()");
}
str str_base::title() const {
    return call_text_method(*this, "title", "()");
}
str str_base::translate(api::object const &table) const {
    return call_text_method(*this, "translate", "(O)", table.ptr());
}
str str_base::translate(api::object const &table, api::object const &deletechars) const {
    return call_text_method(*this, "translate", "(OO)", table.ptr(), deletechars.ptr());
}
str str_base::upper() const {
    return call_text_method(*this, "upper", "()");
}

} // namespace quorl::python::detail
