"""Chained exceptions: raise_from, std::throw_with_nested as __cause__, and the opt-in
translation of std::overflow_error, range_error and domain_error."""
# Python 3 only: its tests check __cause__ and __suppress_context__, which 2.7 lacks.
# needs: python3
# Its module turns on the arithmetic translations for the whole process.
# needs: own-process
import pytest

import exception_chaining as m


def raise_key():
    raise KeyError("row 3")


def test_raise_from_makes_the_pending_error_the_cause():
    with pytest.raises(ValueError, match="bad row") as info:
        m.call_raising_from(raise_key, ValueError, "bad row")
    cause = info.value.__cause__
    assert isinstance(cause, KeyError) and cause.args == ("row 3",)
    assert info.value.__context__ is cause
    assert info.value.__suppress_context__


def test_raise_from_without_a_pending_error_has_no_cause():
    with pytest.raises(LookupError, match="nothing pending") as info:
        m.raise_from_nothing(LookupError)
    assert info.value.__cause__ is None


@pytest.mark.parametrize("not_a_class", [None, 3, "ValueError", ValueError("x"), int])
def test_raise_from_refuses_what_is_not_an_exception_class(not_a_class):
    with pytest.raises(TypeError, match="is not an exception class") as info:
        m.call_raising_from(raise_key, not_a_class, "bad row")
    assert isinstance(info.value.__cause__, KeyError)


@pytest.mark.parametrize(
    "kind, cls",
    [
        ("overflow", OverflowError),
        ("range", ValueError),
        ("domain", ValueError),
        ("out_of_range", IndexError),  # the built-in translations stay
        ("runtime", RuntimeError),
    ],
)
def test_arithmetic_standard_exceptions(kind, cls):
    with pytest.raises(cls) as info:
        m.throw_standard(kind, "what " + kind)
    assert type(info.value) is cls and str(info.value) == "what " + kind


def causes(error):
    chain = []
    while error is not None:
        chain.append((type(error), str(error)))
        error = error.__cause__
    return chain


@pytest.mark.parametrize(
    "throw, outer",
    [
        (m.throw_nested, (RuntimeError, "outer")),
        (m.throw_nested_registered, (m.DecodeError, "cannot decode")),
        (m.throw_nested_overflow, (OverflowError, "too large")),
    ],
)
@pytest.mark.parametrize("depth", [1, 2, 3])
def test_nested_exceptions_become_the_cause(throw, outer, depth):
    with pytest.raises(outer[0]) as info:
        throw(depth)
    levels = [(RuntimeError, "level %d" % i) for i in range(depth - 1, 0, -1)]
    assert causes(info.value) == [outer] + levels + [(IndexError, "innermost")]


def test_nested_in_a_class_not_derived_from_std_exception():
    with pytest.raises(RuntimeError, match="unidentifiable C\\+\\+ exception") as info:
        m.throw_nested_not_standard()
    assert causes(info.value.__cause__) == [(IndexError, "innermost")]


def test_a_python_error_nested_in_a_cpp_exception_is_the_cause():
    with pytest.raises(RuntimeError, match="while calling back") as info:
        m.throw_nested_from_python(raise_key)
    assert isinstance(info.value.__cause__, KeyError)
