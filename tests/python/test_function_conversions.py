"""Functors bound as functions are copied at most once; None is an empty std::function; C++
functions and functors round-trip through std::function."""
# Python 3 only: its tests use pytest's parametrisation as Python 3 runs it.
# needs: python3
import pytest

import function_conversions as m


@pytest.mark.parametrize("bind, name, copies", [("bind_lvalue", "from_lvalue", 1), ("bind_rvalue", "from_rvalue", 0)])
def test_a_functor_is_copied_at_most_once(bind, name, copies):
    m.reset()
    getattr(m, bind)()
    assert m.copies() == copies
    m.reset()
    assert getattr(m, name)(4) == 5
    assert m.copies() == 0 and m.moves() == 0  # calling copies nothing


def test_none_is_an_empty_function():
    assert m.is_empty(None) is True
    assert m.call(None, 3) == -1
    assert m.is_empty(len) is False


def test_functions_round_trip():
    f = m.functor_function()
    assert f(1) == 2
    assert m.call(f, 10) == 11
    assert m.call(m.twice, 21) == 42
    assert m.call(lambda x: x - 1, 1) == 0


@pytest.mark.parametrize("value", [1, "f", object()])
def test_what_is_not_callable_is_refused(value):
    with pytest.raises(TypeError) as info:
        m.call(value, 1)
    assert type(info.value).__name__ == "ArgumentError"
