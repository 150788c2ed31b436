"""Enumerations: text forms, aliases, unnamed values, the range of long, int behaviour."""
import copy
import gc
import pickle
import sys

import pytest

import classes_enum as m

LONG_MIN = -(2 ** 63)
LONG_MAX = 2 ** 63 - 1


def test_values_are_int_subclass_instances_with_names():
    assert issubclass(m.color, int)
    assert m.color.__mro__[1].__name__ == "enum"
    assert type(m.color.green) is m.color
    assert m.color.green.name == "green"
    assert m.color.__doc__ == "Primary colours."
    assert m.color.__module__ == "classes_enum"


@pytest.mark.parametrize(
    "value, text, representation",
    [
        (m.color.green, "green", "classes_enum.color.green"),
        (m.color.blue, "blue", "classes_enum.color.blue"),
        (m.shape.square, "square", "classes_enum.shape.square"),
        (m.extreme.lowest, "lowest", "classes_enum.extreme.lowest"),
        (m.extreme.highest, "highest", "classes_enum.extreme.highest"),
    ],
)
def test_str_and_repr_of_named_values(value, text, representation):
    assert str(value) == text
    assert repr(value) == representation


def test_alias_is_an_attribute_and_a_name_but_the_later_name_wins_the_number():
    assert m.color.red == m.color.crimson == 1
    assert set(m.color.names) == {"red", "green", "blue", "crimson"}
    assert m.color.values[1] is m.color.crimson
    assert m.identity_color(m.color.red) is m.color.crimson
    assert repr(m.make_color(1)) == "classes_enum.color.crimson"


def test_unnamed_value_from_cpp_is_fresh_each_time():
    a, b = m.make_color(7), m.make_color(7)
    assert type(a) is m.color and a == 7 and a is not b
    assert repr(a) == "classes_enum.color(7)"
    assert str(a) == "7"
    with pytest.raises(AttributeError):
        a.name
    assert m.color_number(a) == 7


def test_named_value_from_cpp_is_the_class_attribute():
    assert m.make_color(2) is m.color.green
    assert m.next_shape(m.shape.circle) is m.shape.square


@pytest.mark.parametrize("number", [LONG_MIN + 1, -(2 ** 62), -(2 ** 31), 1, 2 ** 30, 2 ** 60,
                                    2 ** 62, LONG_MAX - 1])
def test_every_long_keeps_its_number_and_stays_unnamed(number):
    for value in (m.make_extreme(number), m.extreme(number)):
        assert type(value) is m.extreme
        assert int(value) == number
        assert repr(value) == "classes_enum.extreme(%d)" % number
        assert str(value) == str(number)
        with pytest.raises(AttributeError):
            value.name
        assert m.extreme_number(value) == number


@pytest.mark.parametrize("name, number", [("lowest", LONG_MIN), ("highest", LONG_MAX),
                                          ("minus_one", -1), ("zero", 0)])
def test_extreme_named_values(name, number):
    value = getattr(m.extreme, name)
    assert value == number and value.name == name and str(value) == name
    assert m.extreme_number(value) == number
    assert m.make_extreme(number) is value
    assert hash(value) == hash(number)


# 2.7's enumeration values are int instances, which hold a C long: no number beyond it.
BEYOND_LONG = [] if sys.version_info[0] == 2 else [2 ** 200]
BEYOND_LONG_NEGATIVE = [] if sys.version_info[0] == 2 else [-(2 ** 70)]


@pytest.mark.skipif(sys.version_info[0] == 2, reason="2.7's enumeration values hold a C long")
def test_values_beyond_long_made_from_python_keep_their_number():
    big = m.extreme(2 ** 200)
    assert big == 2 ** 200
    assert repr(big) == "classes_enum.extreme(%d)" % 2 ** 200
    assert str(big) == str(2 ** 200)
    with pytest.raises(AttributeError):
        big.name
    with pytest.raises(OverflowError):
        m.extreme_number(big)


def test_hash_and_comparison_as_ints():
    assert hash(m.color.green) == hash(2)
    assert m.color.green == 2 and m.color.green < m.color.blue and m.color.blue > 3
    assert {m.color.green: "x"}[2] == "x"
    assert m.color.green + 1 == 3 and type(m.color.green + 1) is int
    assert isinstance(m.color.green, int)


def test_values_take_no_new_attributes_and_names_are_read_only():
    with pytest.raises(AttributeError):
        m.color.green.extra = 1
    with pytest.raises(AttributeError):
        m.color.green.name = "other"
    assert not hasattr(m.color.green, "__dict__")


def test_export_values_puts_enumerators_in_the_module():
    assert m.green is m.color.green and m.crimson is m.color.crimson
    assert not hasattr(m, "circle")


def test_conversion_accepts_only_values_of_the_enumeration():
    with pytest.raises(TypeError):
        m.color_number(2)
    with pytest.raises(TypeError):
        m.color_number(m.shape.square)
    assert m.color_number(m.color(4)) == 4


def test_enum_class_keeps_its_numbers():
    assert m.shape.square == 10 and m.shape.circle == 0


def test_replacing_the_values_dictionary_gives_a_type_error():
    saved = m.shape.values
    try:
        m.shape.values = [1, 2]
        with pytest.raises(TypeError, match="Expecting an object of type dict; got an object of type list instead"):
            m.next_shape(m.shape.circle)
    finally:
        m.shape.values = saved
    assert m.next_shape(m.shape.circle) is m.shape.square


def test_values_are_collected_and_leave_no_references():
    green = m.color.green
    gc.collect()
    before = sys.getrefcount(green)
    for _ in range(100):
        m.identity_color(green)
        m.make_color(9)
    gc.collect()
    after = sys.getrefcount(green)
    assert after == before


def test_size_of_values_is_that_of_their_number():
    assert sys.getsizeof(m.extreme.highest) == sys.getsizeof(m.extreme(LONG_MAX))


def test_python_subclasses_keep_numbers_and_dictionaries_apart():
    class sub(m.extreme):
        pass

    for number in [0, -1, 2 ** 62, LONG_MIN, LONG_MAX] + BEYOND_LONG:
        value = sub(number)
        value.tag = "kept"
        assert int(value) == number and value.tag == "kept"
        with pytest.raises(AttributeError):
            value.name


class extreme_with_state(m.extreme):
    pass


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_values_pickle_with_every_protocol(protocol):
    def round_trip(value):
        return pickle.loads(pickle.dumps(value, protocol))

    for value in (m.color.green, m.color.red, m.color.crimson, m.shape.square,
                  m.extreme.lowest, m.extreme.highest):
        assert round_trip(value) is value, "a named value comes back as itself"
    for number in [3, LONG_MAX - 1] + BEYOND_LONG + BEYOND_LONG_NEGATIVE:
        value = m.extreme(number)
        again = round_trip(value)
        assert (type(again), int(again), again is value) == (m.extreme, number, False)
        with pytest.raises(AttributeError):
            again.name
    value = extreme_with_state(5)
    value.tag = "kept"
    again = round_trip(value)
    assert (type(again), int(again), again.tag) == (extreme_with_state, 5, "kept")


def test_values_copy_as_themselves_or_by_number():
    assert copy.copy(m.color.blue) is m.color.blue
    assert copy.deepcopy([m.color.blue])[0] is m.color.blue
    unnamed = copy.copy(m.make_color(3))
    assert (type(unnamed), unnamed) == (m.color, 3)


@pytest.mark.parametrize("fn", [lambda: m.identity_color(m.color.green), lambda: m.make_color(9),
                                lambda: repr(m.make_extreme(LONG_MAX - 1)), lambda: str(m.color(5)),
                                lambda: m.extreme(2 ** 200),
                                lambda: pickle.loads(pickle.dumps(m.color.green, 0)),
                                lambda: pickle.loads(pickle.dumps(m.make_color(9), 2))])
def test_no_drift(fn, no_drift):
    # Enumeration values are tracked by the collector; only the fixture's own collections run,
    # so automatic ones in the middle of the measured loops do not move the block count.
    gc.disable()
    try:
        no_drift(fn, m)
    finally:
        gc.enable()


def test_no_drift_on_refused_conversions(no_drift):
    no_drift(lambda: m.color_number(2), m, expect=TypeError)


@pytest.mark.skipif(sys.version_info[0] >= 3, reason="2.7's int: classic division, long, cPickle")
def test_values_are_2_7_ints_in_arithmetic_text_and_cpickle():
    import cPickle

    checktypes = 1 << 4  # Py_TPFLAGS_CHECKTYPES: operands of other types reach int's slots
    assert m.color.__mro__[1].__flags__ & checktypes
    rows = [(lambda v: v + 1.5, 3.5), (lambda v: 1.5 + v, 3.5), (lambda v: v * long(2), long(4)),  # noqa: F821
            (lambda v: v / 4, 0), (lambda v: v / 4.0, 0.5), (lambda v: v + 1, 3),
            (lambda v: -v, -2), (lambda v: v ** 2, 4), (lambda v: divmod(v, 3), (0, 2))]
    for operation, expected in rows:
        result = operation(m.color.green)
        assert (result, type(result)) == (expected, type(expected))
    for value in (m.color.green, m.extreme.highest):
        assert type(repr(value)) is str and type(value.name) is str
    for protocol in (0, 1, 2):
        assert cPickle.loads(cPickle.dumps(m.color.blue, protocol)) is m.color.blue
        again = cPickle.loads(cPickle.dumps(m.extreme(3), protocol))
        assert (type(again), again) == (m.extreme, 3)
