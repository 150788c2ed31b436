"""The built-in conversions through def()-bound functions agree with the converter layer itself.

convert converts with arg_from_python directly; convert_bound binds `T same(T)` for the same
targets with def(), whose callers may take shortcuts for exact built-in objects. Every value and
every error must be the same on both paths, except that a refused argument becomes the bound
function's ArgumentError.
"""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import math

import pytest

import convert_bound as b
import convert as m
from convert_values import INTEGERS, WRONG_OBJECTS, Complex, Float, Int, IntWithFloat, RaisingFloat

TARGETS = list(INTEGERS) + [
    "bool", "float", "double", "long_double", "complex_float", "complex_double",
    "complex_long_double", "char", "wstring", "string", "string_cref"]


def bounds():
    for low, high, _, _ in INTEGERS.values():
        yield from (low, high, low - 1, high + 1)


VALUES = [*bounds(), 0, True, False, Int(7), 2.5, Float(1.0), RaisingFloat(1.0), IntWithFloat(3),
          math.inf, 1 + 2j, Complex(2, 3), "", "abc", "\u00e9", "a\0b", b"bytes", *WRONG_OBJECTS]


def outcome(convert, value):
    try:
        result = convert(value)
    except Exception as e:  # noqa: BLE001 - the exception is the outcome compared
        return ("error", e)
    return ("value", type(result), repr(result))


@pytest.mark.parametrize("name", TARGETS)
def test_bound_functions_convert_like_the_converter_layer(name):
    direct, bound = getattr(m, "to_" + name), getattr(b, "to_" + name)
    for value in VALUES:
        expected, got = outcome(direct, value), outcome(bound, value)
        if expected[0] == "value":
            assert got == expected, (name, value)
            continue
        error = expected[1]
        assert got[0] == "error", (name, value, got)
        if isinstance(error, TypeError) and "No registered converter" in str(error):
            assert type(got[1]).__name__ == "ArgumentError", (name, value, got[1])
            assert isinstance(got[1], TypeError)
        else:
            assert (type(got[1]), str(got[1])) == (type(error), str(error)), (name, value)


def test_a_converter_inserted_before_a_builtin_one_is_used_by_both_paths():
    assert m.to_short("max") == b.to_short("max") == 32767
    assert b.to_short(-5) == -5
    with pytest.raises(TypeError):
        b.to_short("min")


def test_bound_conversions_do_not_leak(no_drift):
    no_drift(lambda: b.to_int(7), b)
    no_drift(lambda: b.to_string("t\u00e9xt"), b)
    no_drift(lambda: b.to_int(2**40), b, expect=OverflowError)
    no_drift(lambda: b.to_int("x"), b, expect=TypeError)
    no_drift(lambda: b.kelvin_degrees(b.Celsius(1)), b)
    no_drift(lambda: b.keep(b.Node(1)), b)
    b.drop()


def test_overloads_take_the_first_that_converts():
    assert [b.which(v) for v in (1, True, 2.5, Float(0.0), "x")] == [
        "int", "int", "double", "double", "string"]
    with pytest.raises(TypeError):
        b.which(None)


def test_implicit_conversion_between_wrapped_classes():
    assert b.kelvin_degrees(b.Celsius(10)) == pytest.approx(283.15)
    with pytest.raises(TypeError, match=r"kelvin_degrees\(\(anonymous namespace\)::kelvin\)"):
        b.kelvin_degrees(10)


def test_shared_ptr_argument_keeps_the_instance_and_converts_back_to_it():
    import sys
    import weakref

    n = b.Node(5)
    probe = weakref.ref(n)
    before = sys.getrefcount(n)
    assert b.keep(n) == 5
    assert sys.getrefcount(n) == before + 1
    assert b.kept() is n
    del n
    assert probe() is not None  # the C++ pointer keeps its Python owner
    assert b.kept().value == 5
    b.drop()
    assert probe() is None
    assert b.keep(None) == -1
    assert b.kept() is None
