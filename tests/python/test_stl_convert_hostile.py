"""Standard-library conversions fed hostile input: sources that change while they convert, views
of text that only the conversion holds, writes through char parameters, objects taken over twice,
durations at the edges of their types. Run under ASan in the sanitize configuration."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import datetime
from collections import deque

import pytest

import stl_convert_hostile as m

ArgumentError = TypeError  # the library's ArgumentError derives from TypeError
CHANGED = r"changed size during conversion"


@pytest.fixture(scope="module", autouse=True)
def number_protocol():
    m.enable_number_protocol()  # items with __index__ convert, running Python code meanwhile


def fresh(text):
    """A str object made at run time (never a shared constant), long enough that reading it after
    it was freed shows."""
    return "".join([text, "-" * 40])


# ---------------------------------------------------------------------------------------------
# char parameters: immutable text is never written through.

WRITERS = [m.set_z_ref, m.set_z_ptr, m.set_z_array]


@pytest.mark.parametrize("writer", WRITERS)
@pytest.mark.parametrize("make", [lambda: "".join(["ab", "c"]), lambda: "a", lambda: b"ab"])
def test_char_writers_refuse_immutable_text(writer, make):
    source = make()
    before = source[:1] + source[1:]  # an equal copy
    with pytest.raises(ArgumentError) as info:
        writer(source)
    assert type(info.value).__name__ == "ArgumentError"
    assert source == before
    if isinstance(source, str):
        assert "argument 1: str is immutable" in str(info.value)
        assert any("str is immutable" in note for note in info.value.__notes__)
    assert "a" == "".join(["a"])  # the literal is unchanged for the whole process


@pytest.mark.parametrize("writer", WRITERS)
def test_char_writers_write_into_a_bytearray(writer):
    target = bytearray(b"ab")
    writer(target)
    assert target == bytearray(b"zb")
    with pytest.raises(ArgumentError, match="argument 1: an empty bytearray"):
        writer(bytearray())


def test_char_readers_are_unchanged():
    assert m.read_cstr("abc") == "abc"
    assert m.read_cstr(None) == "<null>"
    assert m.read_char("q") == "q"
    m.set_z_ptr(None)


# ---------------------------------------------------------------------------------------------
# Sequences convert from one snapshot; a change of the source's length is refused.


class Grow(object):
    """An integer whose conversion appends to `target`."""

    def __init__(self, target, value=1):
        self.target, self.value = target, value

    def __index__(self):
        self.target.append(0)
        return self.value


class Shrink(object):
    """An integer whose conversion removes the last item of `target`."""

    def __init__(self, target, value=7):
        self.target, self.value = target, value

    def __index__(self):
        self.target.pop()
        return self.value


class GrowSet(object):
    def __init__(self, target):
        self.target = target

    def __index__(self):
        self.target.add(99)
        return 5


def grown(fn):
    source = [1, None, 3]
    source[1] = Grow(source)
    return lambda: fn(source)


def shrunk(fn):
    source = [[1], [None], [9]]
    source[1][0] = Shrink(source)
    return lambda: fn(source)


def grown_set():
    source = set([1])
    source.add(GrowSet(source))
    return lambda: m.set_int(source)


@pytest.mark.parametrize(
    "call",
    [
        grown(m.array3),
        grown(m.vector_int),
        grown(m.deque_int),
        grown(m.list_int),
        shrunk(m.array_of_vectors),
        shrunk(m.vector_vector),
        grown_set(),
    ],
)
def test_length_change_while_converting_is_refused(call):
    with pytest.raises(RuntimeError, match=CHANGED):
        call()


def test_snapshot_converts_what_the_source_held():
    source = [1, None, 3]
    source[1] = Grow(source, 2)
    with pytest.raises(RuntimeError, match=CHANGED):
        m.array3(source)
    assert source[-1] == 0
    pair_source = [1, None]
    pair_source[1] = Shrink(pair_source, 2)
    assert m.pair_int_int(pair_source) == (1, 2)  # the pair converts from its own copy


class ClearsOnProbe(object):
    """An iterable whose attribute probe (made by stage 1) empties `target`; with `answer`, the
    probe finds the attribute, so the object is refused as a mapping."""

    def __init__(self, target, answer):
        self.target, self.answer = target, answer

    def __iter__(self):
        return iter([])

    def __getattr__(self, name):
        self.target.clear()
        if self.answer:
            return lambda: None
        raise AttributeError(name)


@pytest.mark.parametrize("answer", [False, True])
def test_stage_one_survives_a_source_emptied_by_a_probe(answer):
    source = [None, [1], [2], [3]]
    source[0] = ClearsOnProbe(source, answer)
    try:
        result = m.vector_vector(source)
    except ArgumentError:
        assert answer  # refused as a mapping (the explanation sees the emptied list)
    else:
        assert not answer and result == []


def test_stage_one_survives_a_dict_emptied_by_a_probe():
    source = {}
    source[fresh("key")] = ClearsOnProbe(source, True)
    with pytest.raises(ArgumentError):  # the probe ran on an entry the dict no longer holds
        m.map_str_vector(source)


def raising(n):
    for i in range(n):
        yield i
    raise ValueError("generator failed")


class LyingLength(object):
    def __init__(self, length, items):
        self.length, self.items = length, items

    def __len__(self):
        return self.length

    def __iter__(self):
        return iter(self.items)


@pytest.mark.parametrize(
    "call, error, match",
    [
        (lambda: m.vector_int(raising(2)), ValueError, "generator failed"),
        (lambda: m.array3(raising(3)), ValueError, "generator failed"),
        (lambda: m.views(fresh(str(i)) if i < 2 else 1 // 0 for i in range(3)),
         ZeroDivisionError, ""),
        (lambda: m.array3(LyingLength(3, [1, 2])), TypeError, "expected 3 items, got 2"),
        (lambda: m.array3(LyingLength(1, [1, 2, 3, 4])), TypeError, "expected 3 items, got 4"),
    ],
)
def test_failures_while_reading_an_iterable(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_lying_length_converts_what_the_iterable_yields():
    assert m.vector_int(LyingLength(10, [1, 2])) == [1, 2]
    assert m.array3(LyingLength(0, [4, 5, 6])) == [4, 5, 6]


def test_dict_changed_while_converting():
    source = {"a": 1}
    source["b"] = Grow([])  # an integer that changes something else: accepted
    assert m.map_str_int(source) == {"a": 1, "b": 1}

    class AddsKey(object):
        def __index__(self):
            source["zz"] = 3
            return 2

    source = {"a": AddsKey()}
    with pytest.raises(RuntimeError, match="changed size"):
        m.map_str_int(source)


# ---------------------------------------------------------------------------------------------
# Views stay valid for the whole call.


def words(n, prefix="w"):
    return (fresh(prefix + str(i)) for i in range(n))


def expected(n, prefix="w"):
    return "[" + ", ".join(fresh(prefix + str(i)) for i in range(n)) + "]"


class ReplacesFirst(object):
    """An integer whose conversion replaces the first item of `target`."""

    def __init__(self, target):
        self.target = target

    def __index__(self):
        self.target[0] = None
        return 3


def replaced_first():
    source = [fresh("first"), None]
    source[1] = ReplacesFirst(source)
    return source


class FreshItems(object):
    """A mapping whose items() makes new key strings each time."""

    def keys(self):
        return [fresh("k" + str(i)) for i in range(3)]

    def items(self):
        return [(fresh("k" + str(i)), i) for i in range(3)]

    def __getitem__(self, key):
        return 0

    def __len__(self):
        return 3


class PopsKey(object):
    """An integer whose conversion replaces the dict key it is stored under."""

    def __init__(self, target):
        self.target = target

    def __index__(self):
        self.target.clear()
        self.target[fresh("other")] = 0
        return 4


def popped_key_dict():
    source = {}
    source[fresh("gone")] = PopsKey(source)
    return source


@pytest.mark.parametrize(
    "call, result",
    [
        (lambda: m.views(words(3)), expected(3)),
        (lambda: m.views(iter([fresh("w0")])), expected(1)),
        (lambda: m.views(x for x in [fresh("w0"), fresh("w1")]), expected(2)),
        (lambda: m.view_array(words(2)), expected(2)),
        (lambda: m.view_set(words(2)), expected(2)),
        (lambda: m.nested_views(words(2) for _ in range(2)),
         "[" + expected(2) + ", " + expected(2) + "]"),
        (lambda: m.optional_views(words(2)), expected(2)),
        (lambda: m.variant_or_views(words(2)), expected(2)),
        (lambda: m.variant_views(words(2)), expected(2)),
        (lambda: m.view_pairs((fresh("w" + str(i)), i) for i in range(2)),
         "[(" + fresh("w0") + ", 0), (" + fresh("w1") + ", 1)]"),
        (lambda: m.view_and_int(replaced_first()), "(" + fresh("first") + ", 3)"),
        (lambda: m.view_map(FreshItems()),
         "[" + ", ".join("(" + fresh("k" + str(i)) + ", " + str(i) + ")" for i in range(3)) + "]"),
        (lambda: m.view_map(popped_key_dict()), "[(" + fresh("gone") + ", 4)]"),
        (lambda: m.view_map_of_views({"a": words(2)}), "[(a, " + expected(2) + ")]"),
        (lambda: m.cstrings(words(2)), expected(2)),
        (lambda: m.Joined(words(2)).text, expected(2)),
    ],
)
def test_views_outlive_their_temporary_sources(call, result):
    assert call() == result


class StrMapping(object):
    def __init__(self, d):
        self._d = d

    def keys(self):
        return list(self._d)

    def items(self):
        return list(self._d.items())

    def __getitem__(self, key):
        return self._d[key]

    def __len__(self):
        return len(self._d)


@pytest.mark.parametrize(
    "call, result",
    [
        (lambda: m.variant_vectors(x for x in ["a", "b"]), "[a, b]"),
        (lambda: m.variant_vectors(iter(["a"])), "[a]"),
        (lambda: m.variant_vectors(deque(["a"])), "[a]"),
        (lambda: m.variant_vectors(x for x in [1, 2]), "[1, 2]"),
        (lambda: m.variant_vectors(["a"]), "[a]"),
        (lambda: m.variant_maps(StrMapping({"a": "x"})), "[(a, x)]"),
        (lambda: m.variant_maps(StrMapping({"a": 1})), "[(a, 1)]"),
    ],
)
def test_container_alternatives_read_an_iterable_once(call, result):
    assert call() == result


def test_no_container_alternative_converts():
    with pytest.raises(TypeError, match="expected list\\[int\\] \\| list\\[str\\], got generator"):
        m.variant_vectors(x for x in [1.5])


# ---------------------------------------------------------------------------------------------
# unique_ptr parameters.


def test_same_object_to_two_unique_ptr_parameters():
    w = m.Widget(3)
    with pytest.raises(TypeError, match="arguments 1 and 2 are the same object"):
        m.consume_two(w, w)
    assert w.value == 3  # nothing was moved
    assert m.consume_two(w, m.Widget(4)) == 304
    with pytest.raises(ArgumentError):
        m.consume(w)  # moved out by the call above


class Consumes(object):
    """An integer whose conversion takes over `widget` first."""

    def __init__(self, widget):
        self.widget = widget

    def __index__(self):
        m.consume(self.widget)
        return 0


@pytest.mark.parametrize("widget_first", [True, False])
def test_object_moved_out_while_the_arguments_convert(widget_first):
    w = m.Widget(5)
    items = [1, Consumes(w)]
    # Whichever argument converts first, the function never receives an emptied pointer.
    with pytest.raises(TypeError, match="moved out .* while the arguments converted|did not match"):
        m.consume_with_list(*((w, items) if widget_first else (items, w)))


LOST = "argument %d: its C++ object was taken over or destroyed while the other arguments converted"


@pytest.mark.parametrize(
    "fn, widget_first",
    [
        (m.widget_with_list, True),
        (m.list_with_widget, False),
        (m.widget_pointer_with_list, True),
        (m.widget_with_list_typed, True),
    ],
)
def test_existing_object_destroyed_while_the_arguments_convert(fn, widget_first):
    w = m.Widget(5)
    assert fn(*((w, [1, 2]) if widget_first else ([1, 2], w))) == 7
    items = [1, Consumes(w)]
    with pytest.raises(TypeError) as info:
        fn(*((w, items) if widget_first else (items, w)))
    assert str(info.value) == LOST % (1 if widget_first else 2)


# ---------------------------------------------------------------------------------------------
# Refusal reasons belong to the call that made them.


def test_refusal_reason_of_an_earlier_call_is_not_shown():
    refused = [1, "x"]
    assert m.takes_ints_or_anything(refused) == 2  # the overload tried first refused the list
    kept = []
    address = id(refused)
    del refused
    for _ in range(1000):  # lists are reused from a free list: soon one has the same address
        candidate = []
        if id(candidate) == address:
            break
        kept.append(candidate)
    assert id(candidate) == address
    with pytest.raises(ArgumentError) as info:
        m.takes_int(candidate)
    assert "argument 1:" not in str(info.value)


# ---------------------------------------------------------------------------------------------
# Durations: exact arithmetic, OverflowError where the target cannot hold the value.

td = datetime.timedelta
EDGE_US = td(days=106751, seconds=85636, microseconds=854775)  # the last whole us below 2**63 ns

TO_CPP = [
    (m.seconds_count, td.max, 86400000000000),  # 86399999999999.999999 s, to the nearest second
    (m.seconds_count, td.min, -86399999913600),
    (m.seconds_count, td(seconds=2, microseconds=500000), 2),  # ties to even
    (m.seconds_count, td(seconds=3, microseconds=500000), 4),
    (m.seconds_count, td(microseconds=-500000), 0),
    (m.days_count, td.max, 1000000000),
    (m.days_count, td.min, -999999999),
    (m.ns_count, td(days=200000), OverflowError),
    (m.ns_count, td(days=-200000), OverflowError),
    (m.ns_count, EDGE_US, 9223372036854775000),
    (m.ns_count, EDGE_US + td(microseconds=1), OverflowError),
    (m.ns_count, -EDGE_US, -9223372036854775000),
    (m.ns_count, -EDGE_US - td(microseconds=1), OverflowError),
    (m.us_count, EDGE_US, 9223372036854775),
    (m.us_count, td.max, OverflowError),
    (m.us_count, td(microseconds=2 ** 62), 2 ** 62),
    (m.unsigned_seconds_count, td(seconds=-1), OverflowError),
    (m.unsigned_seconds_count, td(days=40000), 3456000000),
    (m.unsigned_seconds_count, td(days=50000), OverflowError),
    (m.seconds_count, 2 ** 60 + 1, 2 ** 60 + 1),
    (m.seconds_count, 2 ** 63 - 1, 2 ** 63 - 1),
    (m.seconds_count, 2 ** 63, OverflowError),
    (m.seconds_count, -2 ** 63, -2 ** 63),
    (m.seconds_count, 2 ** 64 + 5, OverflowError),
    (m.ns_count, 2 ** 40, OverflowError),
    (m.ns_count, 9223372036, 9223372036000000000),
    (m.days_count, 86400 * 3 + 43200, 4),  # 3.5 days, ties to even
    (m.seconds_count, 2.0 ** 63, OverflowError),
    (m.seconds_count, -2.0 ** 63, -2 ** 63),
    (m.seconds_count, 9.3e18, OverflowError),
    (m.float_seconds_count, td(days=1, microseconds=1), 86400.000001),
]


@pytest.mark.parametrize("fn, value, result", TO_CPP)
def test_durations_to_cpp(fn, value, result):
    if result is OverflowError:
        with pytest.raises(OverflowError):
            fn(value)
    else:
        assert fn(value) == result


TO_PYTHON = [
    (m.seconds_from, 2 ** 63 - 1, OverflowError),
    (m.seconds_from, 86399999999999, td(days=999999999, seconds=86399)),
    (m.seconds_from, -86399999913600, td.min),
    (m.seconds_from, -86399999913601, OverflowError),
    (m.us_from, 2 ** 63 - 1, td(microseconds=2 ** 63 - 1)),
    (m.us_from, -2 ** 63, td(microseconds=-2 ** 63)),
    (m.ns_from, 2 ** 63 - 1, td(microseconds=9223372036854776)),
    (m.ns_from, -2 ** 63, td(microseconds=-9223372036854776)),
    (m.ns_from, 1500, td(microseconds=2)),  # ties to even
    (m.ns_from, 2500, td(microseconds=2)),
    (m.ns_from, -1500, td(microseconds=-2)),
    (m.days_from, 999999999, td(days=999999999)),
    (m.days_from, -999999999, td(days=-999999999)),
    (m.days_from, 1000000000, OverflowError),
    (m.float_seconds_from, 5e13, td(seconds=5e13)),
    (m.float_seconds_from, -5e13, td(seconds=-5e13)),
    (m.float_seconds_from, 1e300, OverflowError),
    (m.float_seconds_from, float("inf"), OverflowError),
    (m.float_seconds_from, float("nan"), ValueError),
    (m.float_days_from, 999999999.5, td(days=999999999.5)),
    (m.float_days_from, 1e9, OverflowError),
]


@pytest.mark.parametrize("fn, value, result", TO_PYTHON)
def test_durations_to_python(fn, value, result):
    if isinstance(result, type) and issubclass(result, Exception):
        with pytest.raises(result):
            fn(value)
    else:
        assert fn(value) == result


DRIFT = [
    lambda: m.views(words(3)),
    lambda: m.nested_views(words(2) for _ in range(2)),
    lambda: m.view_map(FreshItems()),
    lambda: m.array3([1, 2, 3]),
    lambda: m.map_str_int({"a": 1}),
    lambda: m.seconds_count(td.max),
    lambda: m.days_from(999999999),
    lambda: m.set_z_ref(bytearray(b"a")),
    lambda: m.view_map_of_views({"a": words(2)}),
    lambda: m.view_pairs((fresh("w" + str(i)), i) for i in range(2)),
    lambda: m.variant_vectors(x for x in ["a", "b"]),
    lambda: m.variant_maps(StrMapping({"a": "x"})),
    lambda: m.takes_ints_or_anything([1, "x"]),
]
DRIFT_ERRORS = [
    grown(m.array3),
    lambda: m.set_z_ref("abc"),
    lambda: m.consume_two(*([m.Widget(1)] * 2)),
    lambda: m.ns_count(td.max),
    lambda: m.array3(raising(3)),
    lambda: m.vector_vector([[1], ["x"]]),
    lambda: m.array3(LyingLength(3, [1, 2])),
    lambda: m.takes_int([1, "x"]),
    lambda: m.variant_vectors(x for x in [1.5]),
    lambda: m.views(fresh(str(i)) if i < 2 else 1 // 0 for i in range(3)),
]


@pytest.mark.parametrize("fn", DRIFT)
def test_no_drift(no_drift, fn):
    no_drift(fn, m)


@pytest.mark.parametrize("fn", DRIFT_ERRORS)
def test_no_drift_on_errors(no_drift, fn):
    no_drift(fn, m, expect=(TypeError, RuntimeError, OverflowError, ValueError, ZeroDivisionError))
