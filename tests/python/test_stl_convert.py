# -*- coding: utf-8 -*-
"""Standard-library conversions: round trips, refusals that name the item, overloads, callbacks."""
import datetime
import gc
import sys
import weakref
from collections import OrderedDict, deque

import pytest

import stl_convert as m

PY2 = sys.version_info[0] == 2
try:
    import pathlib
except ImportError:  # 2.7: paths convert from str, and path results need pathlib
    pathlib = None

ArgumentError = TypeError  # the library's ArgumentError derives from TypeError


class FloatSubclass(float):
    pass


PATH_ROUND_TRIPS = [] if pathlib is None else [
    (m.path, "/tmp/x", pathlib.Path("/tmp/x")),
    (m.path, pathlib.PurePosixPath("a/b"), pathlib.Path("a/b")),
]

ROUND_TRIPS = PATH_ROUND_TRIPS + [
    (m.vector_int, [1, 2, 3], [1, 2, 3]),
    (m.vector_int, (4, 5), [4, 5]),
    (m.vector_int, range(3), [0, 1, 2]),
    (m.vector_int, (x for x in [7, 8]), [7, 8]),
    (m.vector_int, deque([1]), [1]),
    (m.vector_int, [], []),
    (m.vector_double, [1.5, 2], [1.5, 2.0]),
    (m.vector_double, [0.25, FloatSubclass(-3.5), True, 1e308], [0.25, -3.5, 1.0, 1e308]),
    (m.vector_double, (0.5, 7), [0.5, 7.0]),
    (m.vector_double, [i / 4.0 for i in range(257)], [i / 4.0 for i in range(257)]),
    (m.vector_double, [0.5] * 300 + [3, FloatSubclass(1.0)] + [2.5] * 5,
     [0.5] * 300 + [3.0, 1.0] + [2.5] * 5),
    (m.vector_double, {2.5}, [2.5]),
    (m.vector_str, ["a", "é"], ["a", "é"]),
    (m.vector_bool, [True, False], [True, False]),
    (m.vector_vector, [[1], [], [2, 3]], [[1], [], [2, 3]]),
    (m.vector_complex, [1j, 2, 0.5], [1j, 2 + 0j, 0.5 + 0j]),
    (m.deque_int, [1, 2], [1, 2]),
    (m.list_int, (3,), [3]),
    (m.array3, [1, 2, 3], [1, 2, 3]),
    (m.set_int, {1, 2}, {1, 2}),
    (m.set_int, frozenset(), set()),
    (m.set_int, [2, 2, 1], {1, 2}),
    (m.uset_str, ["x"], {"x"}),
    (m.map_str_int, {"a": 1, "b": 2}, {"a": 1, "b": 2}),
    (m.map_str_int, OrderedDict(a=1), {"a": 1}),
    (m.map_str_int, {}, {}),
    (m.umap_int_vec, {1: [2.0], 2: []}, {1: [2.0], 2: []}),
    (m.pair_int_str, (1, "a"), (1, "a")),
    (m.pair_int_str, [1, "a"], (1, "a")),
    (m.tuple3, (1, 2.5, "x"), (1, 2.5, "x")),
    (m.tuple0, (), ()),
    (m.optional_int, None, None),
    (m.optional_int, 3, 3),
    (m.variant_isd, 2, 2),
    (m.variant_isd, "s", "s"),
    (m.variant_isd, 2.5, 2.5),
    (m.variant_mono, None, None),
    (m.variant_mono, 4, 4),
    (m.nested, [("a", None), ("b", 2)], [("a", None), ("b", 2)]),
    (m.nested, [], []),
    (m.seconds, datetime.timedelta(seconds=3), datetime.timedelta(seconds=3)),
    (m.seconds, 2.6, datetime.timedelta(seconds=3)),
    (m.seconds, 5, datetime.timedelta(seconds=5)),
    (m.microseconds, datetime.timedelta(days=-1, microseconds=3),
     datetime.timedelta(days=-1, microseconds=3)),
    (m.nanoseconds, 1e-6, datetime.timedelta(microseconds=1)),
    (m.float_seconds, 0.25, datetime.timedelta(seconds=0.25)),
]


@pytest.mark.parametrize("fn,value,expected", ROUND_TRIPS)
def test_round_trip(fn, value, expected):
    result = fn(value)
    assert result == expected
    assert type(result) is type(expected)


def test_values_of_the_items():
    assert [i.value for i in m.vector_item([m.Item(1), m.Item(2)])] == [1, 2]
    assert m.histogram([1, 2, 3]) == {"odd": 2, "even": 1}
    assert m.count_ms(datetime.timedelta(seconds=1.5)) == 1500
    assert m.view_length("héllo") == 6  # UTF-8 bytes
    assert m.view_echo("abc") == "abc"
    assert m.optional_absent() is None
    if pathlib is not None:
        assert m.path_text(pathlib.Path("/a/b")) == "/a/b"
    assert m.path_text("/a/b") == "/a/b"


REFUSALS = [
    (m.vector_int, [1, 2, "x"], "argument 1: item 2: expected int, got str"),
    (m.vector_double, [1.5, 2.5, "x"], "argument 1: item 2: expected float, got str"),
    (m.vector_vector, [[1], [2, "x"]], "argument 1: item 1: item 1: expected int, got str"),
    (m.map_str_int, {"a": "b"}, "argument 1: value for key 'a': expected int, got str"),
    (m.map_str_int, {1: 1}, "argument 1: key 1: expected str, got int"),
    (m.array3, [1, 2], "argument 1: expected 3 items, got 2"),
    (m.pair_int_str, (1, 2, 3), "argument 1: expected 2 items, got 3"),
    (m.nested, [("a", "b")], "argument 1: item 0: item 1: expected int | None, got str"),
    (m.vector_int, "abc", None),
    (m.vector_str, "abc", None),
    (m.vector_int, {1: 2}, None),
    (m.vector_int, 5, None),
    (m.map_str_int, [("a", 1)], None),
    (m.optional_int, "x", None),
    (m.variant_isd, [1], None),
    (m.path, 3, None),
    (m.seconds, True, None),
    (m.apply, 3, None),
]


@pytest.mark.parametrize("fn,value,message", REFUSALS)
def test_refusal(fn, value, message):
    with pytest.raises(ArgumentError) as info:
        fn(*(value, 1) if fn is m.apply else (value,))
    assert type(info.value).__name__ == "ArgumentError"
    if message:
        assert str(info.value).endswith(message)
    else:
        assert "argument 1:" not in str(info.value)


def test_refusals_while_converting_iterables():
    with pytest.raises(TypeError, match=r"^item 1: expected int, got str$"):
        m.vector_int(iter([1, "a"]))
    with pytest.raises(TypeError, match=r"^value for key 'k': expected int, got str$"):
        m.map_str_int(_Mapping({"k": "v"}))
    with pytest.raises(OverflowError):
        m.seconds(1e300)
    with pytest.raises(ValueError):
        m.seconds(float("nan"))


class _Mapping(object):
    def __init__(self, d):
        self._d = d

    def keys(self):
        return self._d.keys()

    def items(self):
        return self._d.items()

    def __getitem__(self, k):
        return self._d[k]

    def __len__(self):
        return len(self._d)


def test_mapping_that_is_not_a_dict():
    assert m.map_str_int(_Mapping({"a": 1})) == {"a": 1}


class _Renamed(dict):
    """A dict whose items() is what its users see: every key upper-cased."""

    def items(self):
        return [(k.upper(), v) for k, v in dict.items(self)]


class _BadItems(dict):
    def items(self):
        return [("a", 1, 2)]


class _RaisingItems(dict):
    def items(self):
        raise KeyError("items refused")


def test_dict_subclass_converts_through_its_own_items():
    assert m.map_str_int(_Renamed(a=1, b=2)) == {"A": 1, "B": 2}
    assert m.umap_int_vec(OrderedDict([(1, [2.0])])) == {1: [2.0]}
    with pytest.raises(TypeError, match="pairs"):
        m.map_str_int(_BadItems(a=1))
    with pytest.raises(KeyError, match="items refused"):
        m.map_str_int(_RaisingItems(a=1))
    with pytest.raises(ArgumentError):
        m.map_str_int(_Renamed(a="not an int"))


def test_overloads_move_on_to_the_container_that_converts():
    assert m.which("s") == "str"
    assert m.which(["s"]) == "list[str]"
    assert m.which([1]) == "list[int]"
    with pytest.raises(ArgumentError):
        m.which([1, "a"])


def test_signatures_name_python_types():
    assert "(list[int])arg1) -> list[int]" in m.vector_int.__doc__
    assert "(list[complex])arg1) -> list[complex]" in m.vector_complex.__doc__
    assert "(Callable[[int], int])arg1, (int)arg2) -> int" in m.apply.__doc__
    assert "(list[tuple[str, int | None]])arg1)" in m.nested.__doc__
    assert "-> dict[str, int]" in m.histogram.__doc__
    assert "(int | str | float)arg1" in m.variant_isd.__doc__
    assert "(datetime.timedelta)arg1" in m.seconds.__doc__


def test_callbacks():
    assert m.apply(lambda x: x * 2, 4) == 8
    assert m.apply_many(lambda x: x, 1000) == sum(range(1000))
    assert m.apply_in_thread(lambda x: x + 1, 5) == 6
    assert m.apply_in_thread(lambda x: 1 / 0, 5) == -1  # the error reaches the thread as C++
    assert m.is_empty(None) is True
    assert m.is_empty(lambda: None) is False
    assert m.make_adder(3)(4) == 7
    assert m.callback_strings(lambda d: sorted(d)) == ["a", "b"]
    f = lambda x: x  # noqa: E731
    assert m.function_back(f) is f
    assert m.function_back(None) is None
    with pytest.raises(ZeroDivisionError):
        m.apply(lambda x: 1 / 0, 1)
    with pytest.raises(TypeError, match="callback result: expected int, got str"):
        m.apply(lambda x: "no", 1)


def test_stored_callback_keeps_its_callable_and_releases_it():
    class Counter(object):
        def __call__(self, x):
            return x + 1

    c = Counter()
    ref = weakref.ref(c)
    m.store(c)
    del c
    gc.collect()
    assert m.call_stored(1) == 2
    assert ref() is not None
    m.clear_stored()
    gc.collect()
    assert ref() is None


def test_callback_referring_back_to_its_owner_is_collected():
    # A Python object whose attribute is a C++ function wrapping a Python callable that refers
    # back to the object: the cycle runs through Python objects only and is collected.
    class Owner(object):
        pass

    owner = Owner()
    owner.callback = m.function_back(lambda x: owner is not None and x)
    owner.adder = m.make_adder(1)
    ref = weakref.ref(owner)
    assert owner.callback(3) == 3
    owner = None  # the lambda's cell lets go of it too (2.7 cannot del a variable it closes over)
    gc.collect()
    assert ref() is None


DRIFT = [
    lambda: m.vector_int([1, 2, 3]),
    lambda: m.vector_int(x for x in (1, 2)),
    lambda: m.vector_vector([[1], [2, 3]]),
    lambda: m.vector_item([m.Item(1)]),
    lambda: m.set_int({1, 2}),
    lambda: m.map_str_int({"a": 1}),
    lambda: m.map_str_int(_Mapping({"a": 1})),
    lambda: m.nested([("a", None), ("b", 2)]),
    lambda: m.tuple3((1, 2.0, "x")),
    lambda: m.variant_isd("s"),
    lambda: m.optional_int(None),
    lambda: m.path(pathlib.Path("/a")) if pathlib else m.path_text("/a"),
    lambda: m.seconds(datetime.timedelta(seconds=1)),
    lambda: m.float_seconds(0.5),
    lambda: m.view_length("abc"),
    lambda: m.apply(lambda x: x, 1),
    lambda: m.make_adder(1)(2),
    lambda: m.function_back(len),
    lambda: m.which([1]),
]
DRIFT_ERRORS = [
    lambda: m.vector_int([1, "x"]),
    lambda: m.vector_int(iter([1, "x"])),
    lambda: m.map_str_int({"a": "b"}),
    lambda: m.apply(lambda x: "no", 1),
    lambda: m.apply(lambda x: 1 / 0, 1),
    lambda: m.seconds(1e300),
]


@pytest.mark.parametrize("fn", DRIFT)
def test_no_drift(no_drift, fn):
    no_drift(fn, m)


@pytest.mark.parametrize("fn", DRIFT_ERRORS)
def test_no_drift_on_errors(no_drift, fn):
    no_drift(fn, m, expect=(TypeError, ZeroDivisionError, OverflowError))


# ---- 2.7: str and unicode, int and long ------------------------------------------------------

python2 = pytest.mark.skipif(not PY2, reason="2.7's str, unicode, int and long")


@python2
def test_2_7_std_string_takes_str_gives_str_and_refuses_unicode():
    for value in ["", "abc", "a\0b", "\xff\xfe"]:
        result = m.vector_str([value])
        assert result == [value] and type(result[0]) is str
    assert m.map_str_int({"k": 1}) == {"k": 1} and type(list(m.map_str_int({"k": 1}))[0]) is str
    with pytest.raises(TypeError) as info:
        m.vector_str([u"abc"])
    assert "expected str, got unicode" in str(info.value)
    assert m.view_echo("xyz") == "xyz" and type(m.view_echo("xyz")) is str
    assert m.view_length("a\0c") == 3
    with pytest.raises(TypeError):
        m.view_length(u"abc")


@python2
def test_2_7_signatures_and_overloads_name_its_types():
    doc = m.vector_str.__doc__
    assert type(doc) is str and "vector_str( (list[str])arg1) -> list[str]" in doc
    assert "(tuple[int, str])" in m.pair_int_str.__doc__
    assert (m.which("s"), m.which(["s"]), m.which([1])) == ("str", "list[str]", "list[int]")


@python2
def test_2_7_int_long_and_bool_convert_to_int():
    big = long  # noqa: F821
    result = m.vector_int([1, big(2), True, big(-3)])
    assert result == [1, 2, 1, -3] and [type(x) for x in result] == [int] * 4
    assert type(m.pair_int_str((big(3), "z"))[0]) is int and type(m.optional_int(big(4))) is int
    for value in (2 ** 40, -(2 ** 40)):
        with pytest.raises(OverflowError):
            m.vector_int([value])
    assert (type(m.variant_isd(5)), type(m.variant_isd("s")), type(m.variant_isd(1.5))) == (
        int, str, float)
    # A duration from either integer type, as from a float or a timedelta.
    assert m.seconds(5) == m.seconds(big(5)) == datetime.timedelta(seconds=5)
