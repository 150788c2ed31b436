"""Argument conversion at the edges of the built-in rules (functions_arguments): the value or the
error is the built-in converter's, whichever path converts it, and overloads refused in stage 1
are never converted."""
# Python 3 only: its module, functions_arguments, is not built for 2.7.
# needs: python3
import sys

import pytest

import functions_arguments as m

LONG_BITS = 64 if sys.maxsize > 2**32 else 32


def argument_error(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"


@pytest.mark.parametrize(
    "f, value",
    [
        (m.schar, -128), (m.schar, 127), (m.uchar, 0), (m.uchar, 255),
        (m.short_, -32768), (m.short_, 32767), (m.uint, 0), (m.uint, 2**32 - 1),
        (m.long_, -(2 ** (LONG_BITS - 1))), (m.long_, 2 ** (LONG_BITS - 1) - 1),
        (m.ulong, 2**LONG_BITS - 1), (m.llong, -(2**63)), (m.llong, 2**63 - 1),
        (m.ullong, 2**64 - 1), (m.ullong, 0),
    ],
)
def test_integers_in_range(f, value):
    assert f(value) == value
    assert f(True) == 1


@pytest.mark.parametrize(
    "f, value",
    [
        (m.schar, -129), (m.schar, 128), (m.uchar, -1), (m.uchar, 256),
        (m.short_, 32768), (m.uint, -1), (m.uint, 2**32), (m.long_, 2**LONG_BITS),
        (m.ulong, -1), (m.ulong, 2**LONG_BITS), (m.llong, 2**63), (m.ullong, -1),
        (m.ullong, 2**64), (m.double_, 10**400), (m.float_, 10**400),
    ],
)
def test_out_of_range_raises_overflow(f, value):
    with pytest.raises(OverflowError):
        f(value)


@pytest.mark.parametrize("f", [m.float_, m.double_, m.ldouble])
def test_floating_point_from_float_int_and_bool(f):
    assert f(1.5) == 1.5
    assert f(3) == 3.0 and type(f(3)) is float
    assert f(True) == 1.0
    argument_error(lambda: f("1.5"))


def test_text_that_does_not_encode_raises():
    assert m.text("h\u00e9") == "h\u00e9"
    with pytest.raises(UnicodeEncodeError):
        m.text("\ud800")
    argument_error(lambda: m.text(1))
    argument_error(lambda: m.text(b"x"))


def test_values_found_built_and_null():
    p = m.point()
    p.x = 2.0
    assert m.x_of(p) == 2.0
    assert m.x_of((4.5,)) == 4.5  # built by the module's converter
    assert m.x_of_ptr(p) == 2.0
    assert m.x_of_ptr(None) == -1.0
    m.scale(p, 3)
    assert p.x == 6.0
    assert m.raw(p, 3) == 3
    argument_error(lambda: m.x_of(None))
    argument_error(lambda: m.scale((1.0,), 2))  # a built value is no existing object
    with pytest.raises(TypeError):
        m.x_of(("x",))  # the converter's own error, raised in stage 2


def test_many_large_values():
    blocks = [m.block() for _ in range(5)]
    for i, b in enumerate(blocks):
        b.set(i + 0.5)
    assert m.sum_blocks(*blocks) == 12.5
    argument_error(lambda: m.sum_blocks(*blocks[:4], 1))


def test_conversions_keep_reference_counts(no_drift):
    p = m.point()

    def calls():
        m.long_(5), m.long_(True), m.ullong(2**64 - 1), m.double_(2), m.text("h\u00e9")
        m.x_of(p), m.x_of((1.0,)), m.x_of_ptr(None), m.scale(p, 1.0), m.raw(p, 1)
        m.pick(2**70, 2.5), m.pick(1, "s")
        for call in (lambda: m.uint(-1), lambda: m.text("\ud800"), lambda: m.pick(2**70, 1)):
            try:
                call()
            except (OverflowError, UnicodeEncodeError):
                pass

    no_drift(calls, m)


@pytest.mark.parametrize(
    "args, expected",
    [
        ((1, 2), "int, int"),
        ((1, "s"), "int, str"),
        ((1, 2.5), "any"),
        # an int no overload's C++ type holds still passes stage 1; the overload is refused when
        # another argument does not convert, and a later overload takes the call...
        (("s", 2**70), "any"),
        ((2**70, 2.5), "any"),
    ],
)
def test_overloads_refused_before_any_conversion(args, expected):
    assert m.pick(*args) == expected


@pytest.mark.parametrize("args", [(2**70, 1), (2**70, "s")])
def test_overflow_of_the_chosen_overload_raises(args):
    # ...while the first overload whose every argument passes stage 1 is chosen, and raises.
    with pytest.raises(OverflowError):
        m.pick(*args)


def test_a_converter_added_for_a_builtin_type_is_consulted():
    class Seven(object):
        pass

    argument_error(lambda: m.add(Seven(), 1))
    m.add_int_from_seven()
    assert m.add(Seven(), 1) == 8
    assert m.add(2, 3) == 5
    assert m.add(True, 3) == 4
    with pytest.raises(OverflowError):
        m.add(2**40, 1)
    argument_error(lambda: m.add(1.5, 1))


class IntSubclass(int):
    pass


class FloatSubclass(float):
    pass


class TextSubclass(str):
    pass


# Objects of every kind the built-in rules decide on by type, and subclasses the registry decides.
RULE_OBJECTS = [0, 7, -1, 300, 2**70, True, False, 1.5, -0.0, 1e300, "s", "", u"\udcff", b"b",
                None, [], (), {}, IntSubclass(3), FloatSubclass(2.5), TextSubclass("t")]
RULE_KINDS = ["int", "uchar", "double", "float", "text"]


def outcome(call):
    """What a call makes of its argument: ("value", v), "refused" or the exception's class."""
    try:
        result = call()
    except TypeError as e:
        if type(e).__name__ == "ArgumentError":
            return "refused"
        return type(e).__name__
    except Exception as e:
        return type(e).__name__
    if result == "other":
        return "refused"
    return ("value", result)


def paths(kind):
    f = getattr(m, "kind_" + kind)
    cls = getattr(m, "Kind" + kind.capitalize())
    over = getattr(m, "over_" + kind)
    holder = cls(*{"text": ("x",)}.get(kind, (1,)))
    return {
        "function": lambda v: f(v),
        "keyword": lambda v: f(v=v),
        "method": lambda v: holder.same(v),
        "method keyword": lambda v: holder.same(v=v),
        "__init__": lambda v: cls(v).value,
        "__init__ keyword": lambda v: cls(v=v).value,
        "overloaded": lambda v: over(v),
    }


@pytest.mark.parametrize("kind", RULE_KINDS)
@pytest.mark.parametrize("index", range(len(RULE_OBJECTS)))
def test_every_calling_path_applies_the_same_rule(kind, index):
    value = RULE_OBJECTS[index]
    seen = dict((name, outcome(lambda: call(value))) for name, call in paths(kind).items())
    assert len(set(map(repr, seen.values()))) == 1, seen


@pytest.mark.parametrize(
    "kind, value, expected",
    [
        ("int", True, ("value", 1)), ("int", 7, ("value", 7)), ("int", 1.5, "refused"),
        ("int", "s", "refused"), ("int", None, "refused"), ("int", 2**70, "OverflowError"),
        ("uchar", 300, "OverflowError"), ("uchar", False, ("value", 0)),
        ("double", 7, ("value", 7.0)), ("double", True, ("value", 1.0)),
        ("double", "s", "refused"), ("double", b"b", "refused"), ("float", 1.5, ("value", 1.5)),
        ("text", "s", ("value", "s")), ("text", 7, "refused"), ("text", 1.5, "refused"),
        ("text", None, "refused"), ("text", u"\udcff", "UnicodeEncodeError"),
    ],
)
def test_the_rule_of_each_kind(kind, value, expected):
    for name, call in paths(kind).items():
        assert outcome(lambda: call(value)) == expected, name


def test_an_argument_whose_converter_changes_its_answer_is_reported():
    # Accepted when the overload is chosen, refused when the call converts it.
    for _ in range(2):
        with pytest.raises(TypeError) as info:
            m.take_large(object())
        assert "no longer converts" in str(info.value)
