"""Conversions fed hostile input: writes through char parameters, objects taken over twice,
durations at the edges of their types."""
import datetime

import pytest

import stl_convert_hostile as m

ArgumentError = TypeError  # the library's ArgumentError derives from TypeError


@pytest.fixture(scope="module", autouse=True)
def number_protocol():
    m.enable_number_protocol()  # items with __index__ convert, running Python code meanwhile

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
    lambda: m.set_z_ref(bytearray(b"a")),
    lambda: m.seconds_count(td.max),
    lambda: m.days_from(999999999),
]
DRIFT_ERRORS = [
    lambda: m.set_z_ref("abc"),
    lambda: m.consume_two(*([m.Widget(1)] * 2)),
    lambda: m.ns_count(td.max),
    lambda: m.seconds_from(2 ** 63 - 1),
]


@pytest.mark.parametrize("fn", DRIFT)
def test_no_drift(no_drift, fn):
    no_drift(fn, m)


@pytest.mark.parametrize("fn", DRIFT_ERRORS)
def test_no_drift_on_errors(no_drift, fn):
    no_drift(fn, m, expect=(TypeError, OverflowError))
