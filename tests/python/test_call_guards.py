"""call_guard<G...>(): RAII guards around the C++ call, in order, also when something throws."""
import pytest

import call_guards as m


@pytest.mark.parametrize("call, result, events", [
    (lambda: m.add(1, 2), 3, "+a+bcall-b-a"),
    (lambda: m.add_doc(1), 3, "+acall-a"),
    (lambda: m.add_doc(x=1, y=5), 6, "+acall-a"),
    (lambda: m.unlocked(4), 4, "[gil]+a-a"),  # guards run with the GIL, the call without it
    (lambda: m.guard_released(5), 5, "+a-a"),
    (lambda: m.overloaded(1), 1, "+bcall-b"),
    (lambda: m.overloaded(1, 2), 3, "+bcall-b"),
    (lambda: m.counter().bump(3), 3, "+abump-a"),
])
def test_guards_surround_the_call(call, result, events):
    m.events()
    assert call() == result
    assert m.events() == events


def test_guards_are_destroyed_when_the_call_throws():
    m.events()
    with pytest.raises(ValueError, match="from the call"):
        m.throws()
    assert m.events() == "+a+bcall-b-a"


def test_a_guard_that_throws_stops_the_call():
    m.events()
    m.fail_next_guard()
    with pytest.raises(RuntimeError, match="guard a failed"):
        m.add(1, 2)
    assert m.events() == ""


def test_arguments_are_converted_before_any_guard():
    m.events()
    with pytest.raises(TypeError, match="did not match"):
        m.add("x", 2)
    with pytest.raises(TypeError, match="did not match"):
        m.counter().bump("x")
    assert m.events() == ""


def test_the_signature_is_that_of_the_function():
    assert "add( (int)arg1, (int)arg2) -> int" in m.add.__doc__
    assert "Adds." in m.add_doc.__doc__
