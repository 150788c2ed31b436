"""Per-argument options: arg("x").noconvert() takes only objects of the parameter's Python type
(or a subclass), and arg("x").none(false) refuses None; the refusal is an ArgumentError whose
note names the argument, and overloads go on to the next one."""
# Python 3 only: its tests use Python 3's notes and pytest.
# needs: python3
import pytest

import argument_options as m


class Number:
    def __float__(self):
        return 3.0


class Text(str):
    pass


def refusal(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    return "\n".join([str(info.value)] + getattr(info.value, "__notes__", []))


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: m.half(3.0), 1.5),
        (lambda: m.half(x=3.0), 1.5),
        (lambda: m.half_any(3), 1.5),
        (lambda: m.count(True), 1),
        (lambda: m.degrees(m.Kelvin(m.Celsius(0))), 273.15),
        (lambda: m.degrees_any(m.Celsius(0)), 273.15),
        (lambda: m.text(Text("ab")), "ab"),  # a subclass is of the type
        (lambda: m.scaled(2.0), 4.0),  # the default is not checked
        (lambda: m.scaled(2, 3.0), 6.0),
        (lambda: m.name_of(m.Celsius(1)), "celsius"),
        (lambda: m.name_or_null(None), "null"),
        (lambda: m.maybe(4), 4),
        (lambda: m.strict(2.5), 2.5),
        (lambda: m.strict(2), 2.0),  # an optional's Python type is not known: not checked
        (lambda: m.kind(1.0), "double"),
        (lambda: m.kind(1), "int"),
    ],
)
def test_accepted(call, expected):
    assert call() == expected


@pytest.mark.parametrize(
    "call, reason",
    [
        (lambda: m.half(3), "argument 'x' takes float only (noconvert), not int"),
        (lambda: m.half(x=3), "argument 'x' takes float only (noconvert), not int"),
        (lambda: m.half(Number()), "argument 'x' takes float only (noconvert), not Number"),
        (lambda: m.degrees(m.Celsius(0)), "argument 'k' takes Kelvin only (noconvert), not Celsius"),
        (lambda: m.scaled(2.0, 3), "argument 'k' takes float only (noconvert), not int"),
        (lambda: m.text(b"ab"), "argument 's' takes str only (noconvert), not bytes"),
        (lambda: m.name_of(None), "argument 'c' may not be None"),
        (lambda: m.maybe(None), "argument 'x' may not be None"),
        (lambda: m.strict(x=None), "argument 'x' may not be None"),
    ],
)
def test_refused(call, reason):
    assert reason in refusal(call)


def test_every_overload_says_why_it_refused():
    text = refusal(lambda: m.kind("x"))
    assert "kind(double x): argument 'x' takes float only (noconvert), not str" in text
    assert "kind(int x): argument 1 (x) of type str did not convert" in text


def test_options_keep_the_signature():
    assert "half( (float)x) -> float" in m.half.__doc__
    assert m.scaled.__doc__ == m.scaled_any.__doc__.replace("scaled_any", "scaled")
