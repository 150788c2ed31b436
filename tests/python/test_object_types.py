"""The value classes over Python's built-in types and protocols as parameters and results, their
constructors and members, and list(n) / tuple(n) / list.clear from C++."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import sys

import pytest

import object_types as m


def argument_error():
    return pytest.raises(Exception, match="did not match C\\+\\+ signature")


class SetSub(set):
    pass


class Callable(object):
    def __call__(self, x):
        return x * 2


class OldSequence(object):
    def __getitem__(self, i):
        if i < 2:
            return i
        raise IndexError(i)


@pytest.mark.parametrize(
    "function, admitted, refused, name",
    [
        (m.take_set, [{1}, SetSub([2])], [frozenset(), [1]], "set"),
        (m.take_frozenset, [frozenset([1])], [{1}, ()], "frozenset"),
        (m.take_bytes, [b"ab"], [bytearray(b"ab"), u"ab", memoryview(b"a")], "bytes"),
        (m.take_bytearray, [bytearray(b"x")], [b"x", [1]], "bytearray"),
        (m.take_memoryview, [memoryview(b"x")], [b"x"], "memoryview"),
        (m.take_iterator, [iter([]), iter({})], [[], "ab"], "typing.Iterator"),
        (m.take_iterable, [[], "ab", {}, iter([]), OldSequence()], [1, None],
         "typing.Iterable"),
        (m.take_callable, [len, Callable(), int, Callable().__call__], [1, "f"],
         "typing.Callable"),
        (m.take_none, [None], [0, False, ()], "None"),
        (m.take_ellipsis, [Ellipsis], [None], "ellipsis"),
        (m.take_type, [int, SetSub, m.Widget], [1, None], "type"),
    ],
)
def test_parameters_admit_only_their_python_type(function, admitted, refused, name):
    for value in admitted:
        before = sys.getrefcount(value)
        assert function(value) is value
        # The singletons' counts move with everything else the interpreter does.
        assert value is None or value is Ellipsis or sys.getrefcount(value) == before
    for value in refused:
        with argument_error() as info:
            function(value)
        assert type(info.value).__name__ == "ArgumentError"
    assert "(%s)arg1) -> %s" % (name, name) in function.__doc__


def test_set_members():
    s, first, second, present = m.set_members("k")
    assert s == {"k"} and (first, second, present) == (True, False, True)
    assert m.set_of([1, 1, 2]) == {1, 2} and type(m.set_of(())) is set
    assert m.set_pop({7}) == 7
    with pytest.raises(KeyError):
        m.set_pop(set())
    assert m.set_clear({1, 2}) == 0
    with pytest.raises(TypeError, match="unhashable"):
        m.set_members([])
    assert m.frozenset_of("aab") == frozenset("ab") and m.empty_frozenset() == frozenset()
    with pytest.raises(TypeError):
        m.set_of(3)


def test_bytes_are_raw_bytes_from_cpp_text():
    assert m.bytes_from_text() == b"a\x00b" and m.bytes_from_literal() == b"xyz"
    assert m.bytes_of([104, 105]) == b"hi" and m.bytes_of(2) == b"\x00\x00"
    assert m.bytes_view(b"ab") == "ab|2"
    with pytest.raises(ValueError):
        m.bytes_of([256])
    with pytest.raises(TypeError, match="expected bytes, not list"):
        m.bytes_data_of_adopted([])


def test_bytearray_members():
    b = bytearray(b"abc")
    m.bytearray_fill(b, "z")
    assert b == bytearray(b"zzz")
    assert m.bytearray_resize(bytearray(b"ab"), 4) == bytearray(b"ab\x00\x00")
    assert m.bytearray_resize(bytearray(b"abc"), 1) == bytearray(b"a")
    assert m.bytearray_of(b"q") == bytearray(b"q")
    exported = bytearray(b"ab")
    view = memoryview(exported)
    with pytest.raises(BufferError):
        m.bytearray_resize(exported, 10)
    view.release()


def test_memoryview_of_objects_and_of_cpp_memory():
    assert m.memoryview_of(b"abc").tobytes() == b"abc"
    assert m.memoryview_info(memoryview(b"ab")) == (2, True)
    assert m.memoryview_info(memoryview(bytearray(3))) == (3, False)
    with pytest.raises(TypeError):
        m.memoryview_of([1])
    writable = m.shared_memory_view(True)
    assert writable.tolist() == [1, 2, 3, 4] and not writable.readonly
    writable[0] = 9
    readonly = m.shared_memory_view(False)
    assert readonly.readonly and readonly[0] == 9
    with pytest.raises(TypeError):
        readonly[0] = 1
    writable[0] = 1
    with pytest.raises(ValueError, match="must not be negative"):
        m.negative_memoryview()
    if hasattr(memoryview, "release"):
        released = memoryview(b"ab")
        released.release()
        with pytest.raises(ValueError, match="released"):
            m.memoryview_info(released)


def test_protocol_wrappers():
    it = m.iterator_of([1, 2])
    assert m.next_of(it) == 1 and m.next_of(it) == 2
    with pytest.raises(StopIteration):
        m.next_of(it)
    assert list(m.iterator_of(OldSequence())) == [0, 1]
    with pytest.raises(TypeError, match="not iterable"):
        m.iterator_of(5)
    assert m.iterable_of("ab") == "ab"
    with pytest.raises(TypeError, match="'int' object is not iterable"):
        m.iterable_of(1)
    assert m.callable_of(len) is len
    with pytest.raises(TypeError, match="'str' object is not callable"):
        m.callable_of("f")
    assert m.call_callable(Callable(), 21) == 42
    assert m.make_none() is None and m.make_ellipsis() is Ellipsis


def test_type_of_objects_and_of_cpp_types():
    assert m.type_of(SetSub()) is SetSub and m.type_of(None) is type(None)
    assert m.type_name(SetSub) == "SetSub"
    assert m.type_is_subclass(SetSub, set) and not m.type_is_subclass(int, (str, set))
    assert m.types_of_cpp() == (int, float, str, list, m.Widget, bool)
    with pytest.raises(TypeError, match="no Python type is known for the C\\+\\+ type "
                                        "quorl::python::api::object"):
        m.type_of_object()


def test_list_and_tuple_of_n_slots():
    assert m.list_slots(0) == [] and m.list_slots(2) == [None, None]
    assert m.tuple_slots(3) == (None, None, None) and m.tuple_slots(0) == ()
    assert m.filled_list() == [0, 1, 4]
    with pytest.raises(ValueError, match="must not be negative"):
        m.list_slots(-1)
    with pytest.raises(ValueError, match="must not be negative"):
        m.tuple_slots(-2)
    with pytest.raises(MemoryError):
        m.list_slots_unsigned(2**64 - 1)
    assert m.list_from_iterable((1, 2)) == [1, 2]


class Recording(list):
    deleted = None

    def __delitem__(self, key):
        Recording.deleted = key
        list.__delitem__(self, key)


def test_list_clear_empties_lists_and_subclasses():
    items = [1, 2, 3]
    assert m.clear_list(items) is items and items == []
    sub = Recording([1, 2])
    assert m.clear_list(sub) == [] and isinstance(Recording.deleted, slice)


def wrapper_paths():
    m.set_members("k")
    m.frozenset_of("ab")
    m.bytes_view(b"ab")
    m.bytearray_resize(bytearray(b"a"), 3)
    m.memoryview_info(m.shared_memory_view(False))
    m.iterator_of([1])
    m.types_of_cpp()
    m.filled_list()
    m.clear_list([1, 2])
    m.tuple_slots(2)


def failing_wrapper_paths():
    for call in (lambda: m.take_set([]), lambda: m.set_pop(set()),
                 lambda: m.bytes_data_of_adopted([]), lambda: m.list_slots(-1),
                 lambda: m.type_of_object(), lambda: m.next_of(iter(())),
                 lambda: m.callable_of(1), lambda: m.negative_memoryview()):
        try:
            call()
        except Exception:
            pass


@pytest.mark.parametrize("paths", [wrapper_paths, failing_wrapper_paths])
def test_wrapper_paths_do_not_leak(no_drift, paths):
    no_drift(paths, m)
