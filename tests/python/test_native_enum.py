"""native_enum: genuine Python enumerations of every kind made from C++ enumerations, their
protocol, conversions both ways, pickling by name, and the declarations that are refused."""
# Python 3 only: its module binds to the standard library's enum, which 2.7 lacks.
# needs: python3
import copy
import enum
import pickle
import sys

import pytest

import native_enum as m

KINDS = [
    (m.Color, enum.IntEnum, {"red": 1, "green": 2, "blue": 4}),
    (m.Shade, enum.Enum, {"light": 1, "dark": 2}),
    (m.Perm, enum.IntFlag, {"exec": 1, "write": 2, "read": 4}),
    (m.Style, enum.Flag, {"bold": 1, "italic": 2, "underline": 4, "huge": 1 << 40}),
    (m.Level, enum.IntEnum, {"low": -1, "mid": 0, "high": 1}),
    (m.Palette.Kind, enum.IntEnum, {"warm": 0, "cool": 1}),
]


@pytest.mark.parametrize("cls, kind, members", KINDS)
def test_every_kind_has_pythons_own_protocol(cls, kind, members):
    assert issubclass(cls, kind) and isinstance(cls, enum.EnumMeta)
    assert [(x.name, x.value) for x in cls] == list(members.items())
    assert len(cls) == len(members)
    for name, number in members.items():
        member = cls[name]
        assert member is getattr(cls, name) is cls(number)
        assert member.name == name and member.value == number
        assert type(member) is cls and member in cls
        assert isinstance(member, int) == issubclass(kind, int)
    assert list(cls.__members__)[: len(members)] == list(members)
    assert cls.__module__ == "native_enum"


@pytest.mark.parametrize("cls, kind, members", KINDS)
def test_members_pickle_and_copy_by_name(cls, kind, members):
    for member in cls:
        data = pickle.dumps(member)
        assert member.name.encode() in data
        assert pickle.loads(data) is member
        assert copy.copy(member) is member and copy.deepcopy(member) is member


def test_qualified_names_and_docstrings():
    assert m.Palette.Kind.__qualname__ == "Palette.Kind"
    assert m.Color.__qualname__ == "Color"
    assert m.Color.__doc__ == "Primary colours."
    assert m.Color.red.__doc__ == "The colour of fire."


def test_export_values_copies_members_into_the_scope():
    assert m.red is m.Color.red and m.blue is m.Color.blue
    assert m.Palette.warm is m.Palette.Kind.warm
    assert not hasattr(m, "light")  # Shade did not export


def test_an_alias_names_the_first_member():
    assert m.Level.first is m.Level.low
    assert "first" in m.Level.__members__ and "first" not in [x.name for x in m.Level]
    assert m.level_id(m.Level.first) is m.Level.low


@pytest.mark.skipif(sys.version_info < (3, 10), reason="match needs Python 3.10")
def test_match_statement():
    ns = {"Color": m.Color}
    exec(
        "def which(c):\n"
        "    match c:\n"
        "        case Color.red:\n"
        "            return 'red'\n"
        "        case Color.green | Color.blue:\n"
        "            return 'other'\n"
        "    return None\n",
        ns,
    )
    assert [ns["which"](c) for c in (m.Color.red, m.Color.blue, m.make_color(2))] == [
        "red", "other", "other"]


@pytest.mark.parametrize(
    "convert, argument, expected",
    [
        (m.color_id, m.Color.green, m.Color.green),
        (m.color_id, 4, m.Color.blue),  # an int that names a member
        (m.shade_id, m.Shade.dark, m.Shade.dark),
        (m.perm_id, m.Perm.read | m.Perm.write, m.Perm.read | m.Perm.write),
        (m.perm_id, 5, m.Perm.read | m.Perm.exec),
        (m.style_id, m.Style.bold | m.Style.huge, m.Style.bold | m.Style.huge),
        (m.level_id, -1, m.Level.low),
        (m.kind_id, m.Palette.Kind.cool, m.Palette.Kind.cool),
    ],
)
def test_conversions_both_ways_give_members(convert, argument, expected):
    result = convert(argument)
    assert result == expected and type(result) is type(expected)
    if expected.name in type(expected).__members__:
        assert result is expected


def test_cpp_results_are_members_and_flag_combinations():
    assert m.make_color(2) is m.Color.green
    assert m.make_perm(6) == m.Perm.read | m.Perm.write and type(m.make_perm(6)) is m.Perm
    assert m.make_style(1 | (1 << 40)) == m.Style.bold | m.Style.huge
    assert m.color_number(m.Color.blue) == 4 and m.style_number(m.Style.huge) == 1 << 40
    assert m.perm_number(7) == 7
    # IntFlag keeps bits outside its members; every bit comes back or the call raises.
    assert int(m.make_perm(8 | 1)) == 9


def test_overload_resolution_picks_by_kind():
    assert m.describe(m.Color.red) == "color 1"
    assert m.describe("red") == "text red"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: m.Color["nope"], KeyError, "nope"),
        (lambda: m.Color(3), ValueError, "3 is not a valid Color"),
        (lambda: m.color_id(3), ValueError, "3 is not a valid Color"),
        (lambda: m.level_id(7), ValueError, "7 is not a valid Level"),
        (lambda: m.make_color(3), ValueError, "3 is not a valid Color"),
        (lambda: m.make_style(8), ValueError, "8|bits outside the members of Style"),
        (lambda: m.make_style(1 | 8), ValueError, "9|bits outside the members of Style"),
        (lambda: m.shade_id(1), TypeError, r"shade_id\(int\)"),  # Enum: ints are not members
        (lambda: m.style_id(1), TypeError, r"style_id\(int\)"),
        (lambda: m.color_id("red"), TypeError, r"color_id\(str\)"),
        (lambda: m.color_id(2.0), TypeError, r"color_id\(float\)"),
        (lambda: m.color_id(True), TypeError, r"color_id\(bool\)"),
        (lambda: m.color_id(m.Shade.dark), TypeError, r"color_id\(Shade\)"),
        (lambda: m.color_id(m.Level.high), TypeError, r"color_id\(Level\)"),
        (lambda: m.perm_id(1 << 40), OverflowError, r"does not fit the C\+\+ type of Perm"),
    ],
)
def test_bad_input_is_refused_with_a_message(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize(
    "declare, error, message",
    [
        (lambda: m.declare_with_base(3), TypeError,
         r'native_enum\("Bad"\): the base must be an enumeration class such as enum.IntEnum, '
         r"not 3"),
        (lambda: m.declare_with_base(int), TypeError, "not <class 'int'>"),
        # Python's own refusal: TypeError up to 3.11, the functional API's ValueError from 3.12
        (lambda: m.declare_with_base(m.Color), (TypeError, ValueError), "extend|not a valid"),
        (lambda: m.declare_with_base_name("IntEnum"), ValueError,
         r'the base "IntEnum" is not a dotted name'),
        (lambda: m.declare_with_base_name("enum.Nope"), AttributeError, "Nope"),
        (m.declare_twice, ValueError, r'native_enum\("Twice"\): the name "a" is given twice'),
        (m.declare_after_finalize, RuntimeError,
         r'native_enum\("Late"\): value\("b"\) after the enumeration was created'),
    ],
)
def test_refused_declarations(declare, error, message):
    with pytest.raises(error, match=message):
        declare()


@pytest.mark.parametrize(
    "call",
    [
        lambda: m.color_id(m.Color.red),
        lambda: m.color_id(2),
        lambda: m.perm_id(5),
        lambda: m.style_id(m.Style.bold | m.Style.italic),
        lambda: m.make_perm(3),
        lambda: m.shade_id(m.Shade.light),
        lambda: pickle.loads(pickle.dumps(m.Color.blue)),
    ],
)
def test_no_reference_drift(no_drift, call):
    no_drift(call, m)


@pytest.mark.parametrize("call, error", [(lambda: m.color_id(3), ValueError),
                                         (lambda: m.shade_id(1), TypeError)])
def test_no_reference_drift_on_refusals(no_drift, call, error):
    no_drift(call, m, expect=error)
