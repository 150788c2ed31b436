// Test module: the value classes over Python's built-in types and protocols (set, frozenset,
// bytes, bytearray, memoryview, iterator<>, iterable, callable, none, ellipsis, type) as
// parameters and results, their constructors and members, and list(n) / tuple(n) / list::clear.
// needs: stubs
#include <quorl/python.hpp>

#include <cstdint>
#include <string>

namespace py = quorl::python;

namespace {
// size is not exposed; the type serves as a registered class for types_of_cpp.
struct widget {
    int size = 3;
};
// Static storage, so the views made by shared_memory_view cannot outlive the bytes. It is not
// const, and writes through a view remain for later calls.
unsigned char shared_memory[4] = {1, 2, 3, 4};
} // namespace

QUORL_PYTHON_MODULE(object_types) {
    using namespace quorl::python;

    class_<widget>("Widget");

    // Each wrapper as a parameter gives its object back: the parameter admits only its type.
    def("take_set", [](set s) { return s; });
    def("take_frozenset", [](frozenset const &s) { return s; });
    def("take_bytes", [](bytes b) { return b; });
    def("take_bytearray", [](bytearray b) { return b; });
    def("take_memoryview", [](memoryview v) { return v; });
    def("take_iterator", [](iterator<> it) { return it; });
    def("take_iterable", [](iterable i) { return i; });
    def("take_callable", [](callable f) { return f; });
    def("take_none", [](none n) { return n; });
    def("take_ellipsis", [](ellipsis e) { return e; });
    def("take_type", [](type t) { return t; });

    // Constructors and members.
    def("set_of", [](object items) { return set(items); });
    // The second discard finds nothing left to remove. If item is itself 2, both adds name one
    // element, so the first discard empties the set and contains then reports false.
    def("set_members", [](object item) {
        set s;
        s.add(item);
        s.add(2);
        bool first = s.discard(2);
        bool second = s.discard(2);
        return make_tuple(s, first, second, s.contains(item));
    });
    def("set_pop", [](set s) { return s.pop(); });
    // s refers to the caller's own set, so the caller sees it emptied; the length returned is 0.
    def("set_clear", [](set s) {
        s.clear();
        return len(s);
    });
    def("frozenset_of", [](object items) { return frozenset(items); });
    def("empty_frozenset", [] { return frozenset(); });

    // The explicit length 3 keeps the embedded null; built from the literal alone, the string
    // would stop after "a".
    def("bytes_from_text", [] { return bytes(std::string("a\0b", 3)); });
    def("bytes_from_literal", [] { return bytes("xyz"); });
    def("bytes_of", [](object source) { return bytes(source); });
    // Gives contents and size together: b"ab" becomes "ab|2".
    def("bytes_view", [](bytes b) { return b.string() + "|" + std::to_string(b.size()); });
    // Wraps the existing object through a borrowed reference, where bytes_of builds from a source.
    // The std::string copies the characters before the temporary bytes goes away, and stops at the
    // first null.
    def("bytes_data_of_adopted",
        [](object o) { return std::string(bytes(borrowed(o.ptr())).data()); });
    def("bytearray_of", [](object source) { return bytearray(source); });
    // Writes straight into the caller's buffer, so there is nothing to return; an empty bytearray
    // skips the loop.
    def("bytearray_fill", [](bytearray b, char c) {
        for (Py_ssize_t i = 0; i < b.size(); ++i)
            b.data()[i] = c;
    });
    def("bytearray_resize", [](bytearray b, Py_ssize_t n) {
        b.resize(n);
        return b;
    });
    def("memoryview_of", [](object source) { return memoryview(source); });
    def("memoryview_info", [](memoryview v) { return make_tuple(v.nbytes(), v.readonly()); });
    // The constness of the pointer selects the overload: the plain array gives a writable view,
    // and the cast to void const * a read-only one. Both cover the same four bytes, so a write
    // through the first shows in the second.
    def("shared_memory_view", [](bool writable) {
        return writable ? memoryview::from_memory(shared_memory, sizeof shared_memory)
                        : memoryview::from_memory(static_cast<void const *>(shared_memory),
                                                  sizeof shared_memory);
    });
    // Asks for a size of -1, which no buffer can have.
    def("negative_memoryview", [] { return memoryview::from_memory(shared_memory, -1); });

    def("iterator_of", [](object o) { return iterator<>(o); });
    // Advances the caller's iterator, so successive calls give successive items.
    def("next_of", [](iterator<> it) { return it.next(); });
    def("iterable_of", [](object o) { return iterable(o); });
    def("callable_of", [](object o) { return callable(o); });
    def("call_callable", [](callable f, object x) { return f(x); });
    def("make_none", [] { return none(); });
    def("make_ellipsis", [] { return ellipsis(); });

    def("type_of", [](object o) { return type::of(o); });
    def("type_name", [](type t) { return t.name(); });
    def("type_is_subclass", [](type t, object base) { return t.is_subclass_of(base); });
    // These types are chosen at compile time, unlike type_of, which asks an object. The last entry
    // checks that const and reference are looked through for bool.
    def("types_of_cpp", [] {
        return make_tuple(type::of<int>(), type::of<double>(), type::of<std::string>(),
                          type::of<list>(), type::of<widget>(), type::of<bool const &>());
    });
    // `object` can hold a value of any Python type, unlike list or int, so it is asked for
    // separately.
    def("type_of_object", [] { return type::of<object>(); });

    // list(n) and tuple(n): n slots holding None; list::clear.
    def("list_slots", [](Py_ssize_t n) { return list(n); });
    // std::size_t, like the int in tuple_slots, must be taken as a count and not as something to
    // iterate.
    def("list_slots_unsigned", [](std::size_t n) { return list(n); });
    def("tuple_slots", [](int n) { return tuple(n); });
    // std::uint8_t is a character type in practice, yet here it has to count as the number 3.
    def("filled_list", [] {
        list l(std::uint8_t(3));
        // Assigns by index, which works only because the three slots already exist; the result is
        // [0, 1, 4].
        for (int i = 0; i < 3; ++i)
            l[i] = i * i;
        return l;
    });
    def("list_from_iterable", [](object o) { return list(o); });
    // Clears the caller's list in place and hands the same list back.
    def("clear_list", [](list l) {
        l.clear();
        return l;
    });
}
