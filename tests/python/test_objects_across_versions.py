"""The object layer where Python versions differ. Python 3: "/" on objects floor-divides, slices
go through slice objects, functions found through a class are the functions themselves, and
functions bound into a Python class from C++ are its methods. Python 2.7: classic division, the
slice fast path, unbound and bound methods, and the members only 2.7's str and list have
(str.decode, list.sort with a comparison)."""
import sys

import pytest

import objects_across_versions as m

PY2 = sys.version_info[0] == 2
python3 = pytest.mark.skipif(PY2, reason="Python 3's object layer")
python2 = pytest.mark.skipif(not PY2, reason="2.7's object layer")
if PY2:
    LONG, UNICODE, CMP = long, unicode, cmp  # noqa: F821 (2.7's builtins)
MAX = sys.maxsize


@python3
@pytest.mark.parametrize("a, b, expected", [(7, 2, 3), (7.0, 2.0, 3.0), (-7, 2, -4)])
def test_object_division_floor_divides(a, b, expected):
    assert m.divide(a, b) == expected and type(m.divide(a, b)) is type(expected)
    assert m.divide_in_place(a, b) == expected


@python3
def test_class_division_is_true_division_only():
    r = m.ratio(6.0)
    assert (r / m.ratio(4.0)).value == 1.5 and (12.0 / r).value == 2.0
    r /= 2.0
    assert r.value == 3.0
    assert not hasattr(m.ratio, "__div__")


class Recorder(object):
    """Records the keys its items are asked for."""

    def __init__(self):
        self.calls = []

    def __getitem__(self, key):
        self.calls.append(key)
        return "item"


@python3
def test_slices_go_through_slice_objects():
    r = Recorder()
    assert m.get_slice(r, 1, 2) == "item" and m.get_slice(r, None, None) == "item"
    assert r.calls == [slice(1, 2, None), slice(None, None, None)]
    items = [0, 1, 2, 3]
    m.set_slice(items, 1, 3, ["a"])
    m.del_slice(items, None, 1)
    assert items == ["a", 3] and m.tail((1, 2, 3)) == (2, 3)


@python3
def test_functions_through_the_class_are_the_functions():
    assert type(m.ratio.half).__name__ == "function"
    assert m.ratio.half(m.ratio(4.0)) == 2.0


@python3
def test_functions_bound_into_a_python_class_are_methods():
    class Plain(object):
        factor = 3

        def scaled(self, x):  # replaced by the C++ overloads, not chained with them
            return "python"

    m.bind_methods(Plain)
    o = Plain()
    assert (o.scaled(2), o.scaled("a"), Plain.scaled(o, 4), o + 1) == (6, "a!", 12, 4)
    f = Plain.__dict__["scaled"]
    assert Plain.scaled is f and f.__class__ is type(f)
    assert (f.__name__, f.__module__) == ("scaled", "Plain")
    assert o.__add__("x") is NotImplemented
    with pytest.raises(TypeError) as info:
        o.scaled(1.5)
    assert type(info.value).__name__ == "ArgumentError"
    assert str(info.value).count("scaled(") == 3
    assert not hasattr(m, "decode") and not hasattr(m, "sort_with")  # Python 2's members only


# ---- 2.7 ------------------------------------------------------------------------------------


class SliceRecorder(object):
    """A new-style sequence whose type has the slice entry (from __getslice__ and friends)."""

    def __init__(self):
        self.calls = []

    def __getitem__(self, key):
        self.calls.append(("item", key))
        return "item"

    def __getslice__(self, low, high):
        self.calls.append(("slice", low, high))
        return "slice"

    def __setslice__(self, low, high, value):
        self.calls.append(("setslice", low, high, value))

    def __delslice__(self, low, high):
        self.calls.append(("delslice", low, high))

    def __setitem__(self, key, value):
        self.calls.append(("setitem", key, value))

    def __delitem__(self, key):
        self.calls.append(("delitem", key))


class OnlyGetSlice(object):
    """Has the slice entry but no slice assignment."""

    def __getslice__(self, low, high):
        return (low, high)


@python2
def test_object_division_is_classic():
    cases = [(7, 2, 3), (7.0, 2.0, 3.5), (-7, 2, -4), (LONG(7), 2, LONG(3)), (1, 2.0, 0.5)]
    for a, b, expected in cases:
        assert m.divide(a, b) == expected and type(m.divide(a, b)) is type(expected)
        assert m.divide_in_place(a, b) == expected


def test_division_errors_propagate():
    with pytest.raises(ZeroDivisionError):
        m.divide(1, 0)
    with pytest.raises(TypeError):
        m.divide("a", 2)


@python2
def test_class_division_answers_to_div_and_truediv():
    r = m.ratio(6.0)
    assert (r / m.ratio(2.0)).value == 3.0  # __div__: no true division here
    assert (r / 3).value == 2.0
    assert (12.0 / r).value == 2.0  # __rdiv__
    assert r.__truediv__(m.ratio(3.0)).value == 2.0
    assert r.__rtruediv__(3.0).value == 0.5
    assert m.ratio.__div__.im_func is m.ratio.__truediv__.im_func
    assert m.ratio.__rdiv__.im_func is m.ratio.__rtruediv__.im_func
    r /= 2.0  # __idiv__
    assert r.value == 3.0
    assert m.ratio.__idiv__.im_func is m.ratio.__itruediv__.im_func


@python2
def test_division_names_fall_back_to_not_implemented():
    r = m.ratio(2.0)
    for name in ("__div__", "__rdiv__", "__truediv__", "__rtruediv__"):
        assert getattr(r, name)("x") is NotImplemented, name
    with pytest.raises(TypeError, match="unsupported operand type\\(s\\) for /"):
        r / "x"


def test_true_division_under_the_future_import():
    namespace = {"m": m}
    exec("from __future__ import division\nresult = (m.ratio(6.0) / m.ratio(4.0)).value",
         namespace)
    assert namespace["result"] == 1.5


def test_slices_of_lists_and_strings():
    items = [0, 1, 2, 3, 4]
    cases = [((None, None), items), ((1, None), [1, 2, 3, 4]), ((1, 3), [1, 2]),
             ((-2, None), [3, 4]), ((None, 2), [0, 1])]
    if PY2:
        cases.append(((1, LONG(3)), [1, 2]))
    for (begin, end), expected in cases:
        assert m.get_slice(items, begin, end) == expected
    assert m.get_slice("hello", 1, 3) == "el"
    assert m.tail((1, 2, 3)) == (2, 3)


@python2
def test_integer_bounds_take_the_slice_entry():
    s = SliceRecorder()
    assert m.get_slice(s, 1, 2) == "slice" and m.get_slice(s, None, None) == "slice"
    assert s.calls == [("slice", 1, 2), ("slice", 0, MAX)]


@python2
def test_other_bounds_take_a_slice_object():
    s = SliceRecorder()
    assert m.get_slice(s, 1, "x") == "item"
    assert s.calls == [("item", slice(1, "x", None))]


@python2
def test_slice_assignment_and_deletion_take_the_slice_entry():
    s = SliceRecorder()
    m.set_slice(s, 1, None, "v")
    m.del_slice(s, None, 4)
    m.set_slice(s, 1.5, None, "w")
    m.del_slice(s, None, "e")
    assert s.calls == [("setslice", 1, MAX, "v"), ("delslice", 0, 4),
                       ("setitem", slice(1.5, None, None), "w"),
                       ("delitem", slice(None, "e", None))]


@python2
def test_slice_entry_without_assignment_reports_the_types_error():
    assert m.get_slice(OnlyGetSlice(), 2, None) == (2, MAX)
    with pytest.raises(TypeError) as info:
        m.set_slice(OnlyGetSlice(), 1, 2, [])
    assert "OnlyGetSlice" in str(info.value)


@python2
def test_through_the_class_an_unbound_method():
    method = m.ratio.half
    assert method.im_self is None and method.im_class is m.ratio
    assert type(method.im_func).__name__ == "function"
    assert method(m.ratio(4.0)) == 2.0
    with pytest.raises(TypeError):
        method(4.0)


def test_through_an_instance_a_bound_method():
    r = m.ratio(4.0)
    method = r.half
    assert method.__self__ is r
    assert method.__func__ is getattr(m.ratio.half, "im_func", m.ratio.half)
    assert method() == 2.0


class Descending(list):
    pass


@python2
@pytest.mark.parametrize("args, expected", [
    (("abc",), u"abc"), (("\xc3\xa9", "utf-8"), u"\xe9"), (("a\xffb", "ascii", "replace"), u"a\ufffdb"),
    (("a\xffb", "ascii", "ignore"), u"ab")])
def test_str_decode(args, expected):
    result = m.decode(*args)
    assert (result, type(result)) == (expected, UNICODE)


@python2
def test_str_decode_errors():
    with pytest.raises(UnicodeDecodeError):
        m.decode("\xff")
    with pytest.raises(LookupError):
        m.decode("a", "no such codec")


@python2
def test_list_sort_with_a_comparison_function():
    seen = []

    def backwards(a, b):
        seen.append((a, b))
        return CMP(b, a)

    items = [3, 1, 2]
    assert m.sort_with(items, backwards) is items  # sorted in place
    assert items == [3, 2, 1] and seen
    assert m.sort_with(Descending([2, 3, 1]), CMP) == [1, 2, 3]
    with pytest.raises(ZeroDivisionError):
        m.sort_with([1, 2], lambda a, b: 1 // 0)
    with pytest.raises(TypeError):
        m.sort_with([1, 2], 5)
