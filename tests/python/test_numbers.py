"""The opt-in numbers protocol (number_protocol): after enable_number_protocol(), integer
parameters take objects with __index__ and floating-point ones objects with __float__ or
__index__; the default stays strict."""
# Python 3 only: its module, number_protocol, is not built for 2.7.
# needs: python3
# needs: numpy
import os
import subprocess
import sys

import pytest

import number_protocol as m

# Under valgrind, importing NumPy reports what NumPy leaves behind at exit (no frame of ours): the
# NumPy cases are left out there, the classes below cover the same converters.
if "vgpreload" in os.environ.get("LD_PRELOAD", ""):
    np, why = None, "NumPy is not imported under valgrind"
else:
    try:
        import numpy as np
    except ImportError:  # Debian's NumPy is built for Debian's 3.11 only
        np, why = None, "NumPy is not installed for this Python"
needs_numpy = pytest.mark.skipif(np is None, reason=np is None and why or "")


def numpy_case(*values):
    return pytest.param(*values, marks=needs_numpy)


class Index(object):
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Float(object):
    def __float__(self):
        return 2.5


class Int(object):
    """Only __int__: an integer, not an index."""

    def __int__(self):
        return 42


class IntAndFloat(object):
    """__int__ beside __float__: a float-like object, never truncated to an integer."""

    def __int__(self):
        return 1

    def __float__(self):
        return 1.5


class Truth(object):
    def __init__(self, value):
        self.value = value

    def __bool__(self):
        return self.value

    __nonzero__ = __bool__


class BadTruth(object):
    def __bool__(self):
        raise ZeroDivisionError("no truth")

    __nonzero__ = __bool__


class Complex(object):
    def __complex__(self):
        return 1 + 2j


class BadComplex(object):
    def __complex__(self):
        return "not complex"


class BadIndex(object):
    def __index__(self):
        raise ZeroDivisionError("no index")


STRICT = """
import number_protocol as m
class Index(object):
    def __index__(self):
        return 1
class Int:
    def __int__(self):
        return 1
class Truth:
    def __bool__(self):
        return True
class Complex:
    def __complex__(self):
        return 1j
for call in (lambda: m.int_(Index()), lambda: m.double_(Index()), lambda: m.long_long(Index()),
             lambda: m.int_(Int()), lambda: m.bool_(Truth()), lambda: m.complex_(Complex())):
    try:
        call()
    except TypeError as e:
        assert type(e).__name__ == "ArgumentError", e
    else:
        raise SystemExit("accepted before enable_number_protocol()")
print("strict")
"""


def test_default_is_strict():
    run = subprocess.run([sys.executable, "-c", STRICT], capture_output=True, text=True, timeout=60)
    assert run.stdout.strip() == "strict", run.stderr


@pytest.fixture(scope="module", autouse=True)
def enabled():
    m.enable()
    m.enable()  # a second call changes nothing


@pytest.mark.parametrize(
    "call, expected",
    [
        numpy_case(lambda: m.int_(np.int64(-7)), "-7"),
        numpy_case(lambda: m.int_(np.uint8(200)), "200"),
        (lambda: m.int_(Index(12)), "12"),
        (lambda: m.int_(5), "5"),
        (lambda: m.int_(True), "1"),
        numpy_case(lambda: m.signed_char(np.int16(-128)), "-128"),
        numpy_case(lambda: m.unsigned_char(np.int64(255)), "255"),
        numpy_case(lambda: m.long_long(np.int64(-(2**63))), str(-(2**63))),
        numpy_case(lambda: m.unsigned_long_long(np.uint64(2**64 - 1)), str(2**64 - 1)),
        numpy_case(lambda: m.float_(np.float32(0.5)), 0.5),
        numpy_case(lambda: m.double_(np.float32(1.5)), 1.5),
        numpy_case(lambda: m.double_(np.int32(3)), 3.0),
        (lambda: m.double_(Index(4)), 4.0),
        (lambda: m.double_(Float()), 2.5),
        numpy_case(lambda: m.double_(np.float64(0.25)), 0.25),
        numpy_case(lambda: m.Grid().at(np.int64(2), np.uint8(3)), 2003.0),
        (lambda: m.Grid().at(Index(2), Index(3)), 2003.0),
        (lambda: m.int_(Int()), "42"),
        (lambda: m.long_long(Int()), "42"),
        (lambda: m.bool_(Truth(True)), True),
        (lambda: m.bool_(Truth(False)), False),
        (lambda: m.bool_(Index(0)), False),
        (lambda: m.bool_(7), True),
        (lambda: m.bool_(None), False),
        numpy_case(lambda: m.bool_(np.bool_(True)), True),
        numpy_case(lambda: m.bool_(np.bool_(False)), False),
        numpy_case(lambda: m.bool_(np.int64(0)), False),
        (lambda: m.complex_(Complex()), 1 + 2j),
        (lambda: m.complex_float(Complex()), 1 + 2j),
        (lambda: m.complex_(Float()), 2.5 + 0j),
        (lambda: m.complex_(Index(3)), 3 + 0j),
        (lambda: m.complex_(2j), 2j),
        numpy_case(lambda: m.complex_(np.complex64(1 - 1j)), 1 - 1j),
        numpy_case(lambda: m.complex_(np.float32(0.5)), 0.5 + 0j),
    ],
)
def test_accepted(call, expected):
    assert call() == expected


@pytest.mark.parametrize(
    "call, error, match",
    [
        numpy_case(lambda: m.unsigned_char(np.int64(256)), OverflowError, None),
        (lambda: m.signed_char(Index(-129)), OverflowError, None),
        numpy_case(lambda: m.unsigned_int(np.int64(-1)), OverflowError, None),
        (lambda: m.unsigned_int(Index(-1)), OverflowError, None),
        (lambda: m.long_long(Index(2**63)), OverflowError, None),
        (lambda: m.int_(BadIndex()), ZeroDivisionError, "no index"),
        (lambda: m.double_(Index(10**400)), OverflowError, None),
        (lambda: m.bool_(BadTruth()), ZeroDivisionError, "no truth"),
        (lambda: m.complex_(BadComplex()), TypeError, "__complex__"),
    ],
)
def test_errors_of_the_value(call, error, match):
    with pytest.raises(error, match=match):
        call()


@pytest.mark.parametrize(
    "call, note",
    [
        numpy_case(lambda: m.int_(np.float32(1.0)), "of type numpy.float32 did not convert"),
        (lambda: m.int_(Float()), "of type Float did not convert"),
        (lambda: m.int_(1.0), "of type float did not convert"),
        (lambda: m.int_(IntAndFloat()), "of type IntAndFloat did not convert"),
        (lambda: m.bool_(1.0), "of type float did not convert"),
        (lambda: m.bool_(IntAndFloat()), "of type IntAndFloat did not convert"),
        (lambda: m.bool_("yes"), "of type str did not convert"),
        (lambda: m.bool_([1]), "of type list did not convert"),
        numpy_case(lambda: m.bool_(np.float32(1.0)), "of type numpy.float32 did not convert"),
        (lambda: m.complex_("1j"), "of type str did not convert"),
        (lambda: m.complex_(Truth(True)), "of type Truth did not convert"),
        (lambda: m.double_("1"), "of type str did not convert"),
        numpy_case(lambda: m.text(np.int64(1)), "of type numpy.int64 did not convert"),
    ],
)
def test_still_refused(call, note):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    assert info.value.__notes__[0].endswith(note)


# NumPy's scalar constructors themselves drift on the debug interpreter: the scalars are made once.
INT64, FLOAT32, BIG = (np.int64(3), np.float32(1.5), np.int64(256)) if np else (None,) * 3


@pytest.mark.parametrize(
    "call, error",
    [
        numpy_case(lambda: m.int_(INT64), None),
        numpy_case(lambda: m.double_(FLOAT32), None),
        (lambda: m.int_(Index(3)), None),
        numpy_case(lambda: m.unsigned_char(BIG), OverflowError),
        (lambda: m.unsigned_char(Index(256)), OverflowError),
        (lambda: m.int_(Float()), TypeError),
    ],
)
def test_no_drift(no_drift, call, error):
    no_drift(call, m, expect=error)
