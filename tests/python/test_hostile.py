"""Hostile-input corpus: every converter and dispatch path, fed values chosen to break them.

Each call must return or raise a clear Python exception: never SystemError (which is also what a
call leaving an error indicator set turns into), never a crash.
"""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import math
import os
import sys

import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings, strategies as st  # noqa: E402

import hostile  # noqa: E402

TARGETS = [name for name in dir(hostile) if name.startswith("as_")]
CLEAR = (TypeError, ValueError, OverflowError, IndexError, RuntimeError, UnicodeError,
         ArithmeticError, LookupError)
tried = 0


class Raises(object):
    """An object whose conversion hooks and comparisons all raise."""

    def __index__(self):
        raise ZeroDivisionError("index")

    def __int__(self):
        raise ZeroDivisionError("int")

    def __float__(self):
        raise ZeroDivisionError("float")

    def __complex__(self):
        raise ZeroDivisionError("complex")

    def __str__(self):
        raise ZeroDivisionError("str")

    def __eq__(self, other):
        raise ZeroDivisionError("eq")

    def __hash__(self):
        raise ZeroDivisionError("hash")

    def __bool__(self):
        raise ZeroDivisionError("bool")


class IntLike(int):
    pass


class FloatLike(float):
    pass


class StrLike(str):
    pass


hostile_values = st.one_of(
    st.integers(),
    st.integers(min_value=2**63 - 3, max_value=2**64 + 3),
    st.integers(min_value=-(2**64) - 3, max_value=-(2**63) + 3),
    st.sampled_from([2**31, 2**32, -(2**31) - 1, 2**100, -(2**100), 0, -1, 255, 256, -129]),
    st.floats(allow_nan=True, allow_infinity=True),
    st.sampled_from([math.nan, math.inf, -math.inf, -0.0, 1e308, 5e-324]),
    st.booleans(),
    st.none(),
    st.text(),
    st.sampled_from(["\ud800", "a\x00b", "\udfff\ud800", "", "\x00", "é", "\U0010ffff"]),
    st.binary(),
    st.complex_numbers(allow_nan=True, allow_infinity=True),
    st.builds(IntLike, st.integers(min_value=-(2**70), max_value=2**70)),
    st.builds(FloatLike, st.floats()),
    st.builds(StrLike, st.text(max_size=5)),
    st.builds(Raises),
    st.lists(st.integers(), max_size=2),
    st.builds(object),
)
keyword_names = st.one_of(st.sampled_from(["a", "b", "c", "d", "self", ""]), st.text(max_size=3))


def call(*fn_and_args, **kwargs):
    # The callable comes positionally only: any name, "fn" included, may be a generated keyword.
    fn, args = fn_and_args[0], fn_and_args[1:]
    global tried
    tried += 1
    try:
        fn(*args, **kwargs)
    except SystemError as e:  # noqa: PERF203
        raise AssertionError(f"{fn.__name__}{args!r} {kwargs!r} raised SystemError: {e}") from e
    except CLEAR:
        pass


# Under valgrind the test command asks for fewer examples.
EXAMPLES = int(os.environ.get("QUORL_HOSTILE_EXAMPLES", "300"))
FAST = settings(max_examples=EXAMPLES, deadline=None, database=None,
                suppress_health_check=list(HealthCheck))


@pytest.mark.parametrize("target", TARGETS)
@FAST
@given(value=hostile_values)
def test_every_converter_fails_cleanly(target, value):
    call(getattr(hostile, target), value)


@FAST
@given(args=st.lists(hostile_values, max_size=5),
       kwargs=st.dictionaries(keyword_names, hostile_values, max_size=4))
def test_dispatch_with_arbitrary_arity_and_keywords(args, kwargs):
    for fn in (hostile.kw, hostile.over, hostile.as_int, hostile.throws):
        call(fn, *args, **kwargs)


@FAST
@given(mode=st.integers(min_value=-(2**70), max_value=2**70))
def test_throwing_bodies_are_translated(mode):
    call(hostile.throws, mode)


def test_non_string_and_duplicate_keywords():
    global tried
    for fn in (hostile.kw, hostile.over, hostile.as_int):
        tried += 2
        with pytest.raises(TypeError):
            fn(**{1: 2})  # the interpreter refuses non-string keys before the call
        with pytest.raises(TypeError):
            fn(1, a=1)


def test_converter_results_round_trip_where_they_fit():
    assert hostile.as_int(-(2**31)) == -(2**31)
    assert hostile.as_ullong(2**64 - 1) == 2**64 - 1
    assert hostile.as_string("a\x00b") == "a\x00b"
    assert hostile.kw(1, c="y") == "y2.500000"


def teardown_module():
    print(f"\nhostile corpus: {tried} calls tried", file=sys.stderr)


# Reference drift on the debug interpreter: for every bound function, its success path, an
# overload rejection, a conversion error and (where it has one) a C++ throw.
DRIFT_CASES = [
    # (function, args, kwargs, expected exception or None)
    ("as_int", (7,), {}, None),
    ("as_int", ("seven",), {}, TypeError),          # rejected: ArgumentError
    ("as_int", (2**40,), {}, OverflowError),        # conversion error in stage 2
    ("as_uint", (-1,), {}, OverflowError),
    ("as_uchar", (300,), {}, OverflowError),
    ("as_double", (1.5,), {}, None),
    ("as_double", (Raises(),), {}, TypeError),
    ("as_string", ("text",), {}, None),
    ("as_string", ("\ud800",), {}, UnicodeError),
    ("as_wstring", ("wide é",), {}, None),
    ("as_complex", (1j,), {}, None),
    ("as_bool", (None,), {}, None),
    ("as_cstring", (b"bytes",), {}, TypeError),
    ("as_object", ([1, 2],), {}, None),
    ("kw", (1,), {"c": "x"}, None),
    ("kw", (), {"a": 1, "b": 2.0, "c": "y"}, None),
    ("kw", (1,), {"a": 2}, TypeError),              # keyword duplicates a positional
    ("kw", (1,), {"zzz": 2}, TypeError),            # unknown keyword
    ("over", (True, 3, "s"), {}, None),             # oldest overload, tried last
    ("over", (object(),), {}, TypeError),
    ("throws", (0,), {}, IndexError),
    ("throws", (2,), {}, RuntimeError),
    ("throws", (3,), {}, None),
]


@pytest.mark.parametrize("name,args,kwargs,expect", DRIFT_CASES,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(DRIFT_CASES)])
def test_no_reference_drift(no_drift, name, args, kwargs, expect):
    fn = getattr(hostile, name)
    no_drift(lambda: fn(*args, **kwargs), hostile, expect=expect)
