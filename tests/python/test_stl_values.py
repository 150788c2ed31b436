"""Standard-library values beyond containers: valarray, nullptr_t (None), arrays of items without a
default constructor, reference_wrapper parameters and results, and pointers to value-converted
types (a temporary made from what the type takes; None gives nullptr)."""
# Python 3 only: its tests use pytest's parametrisation as Python 3 runs it.
# needs: python3
import pytest

import stl_values as m


def argument_error(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    return str(info.value)


def test_valarray_both_ways():
    assert m.scaled([1, 2.5], 2) == [2.0, 5.0]
    assert m.scaled((), 3) == []
    assert m.valarray_size(range(7)) == 7
    assert "item 1: expected int, got str" in argument_error(lambda: m.valarray_size([1, "2"]))
    argument_error(lambda: m.valarray_size("12"))


def test_nullptr_is_none():
    assert m.is_null(None) is True
    assert m.null() is None
    for value in (0, False, "", []):
        argument_error(lambda: m.is_null(value))
    assert "(None)arg1" in m.is_null.__doc__ and "-> None" in m.null.__doc__


def test_arrays_of_items_without_a_default_constructor():
    labels = [m.Label("a"), m.Label("b"), m.Label("c")]
    assert m.join_labels(labels) == "abc"
    assert m.join_labels(tuple(labels)) == "abc"
    assert m.join_labels(iter(labels)) == "abc"
    assert [x.text for x in m.labels()] == ["x", "y"]


@pytest.mark.parametrize(
    "value, reason",
    [
        ([m.Label("a")], "expected 3 items, got 1"),
        ([m.Label("a"), m.Label("b"), 3], "item 2: expected Label, got int"),
    ],
)
def test_arrays_of_items_without_a_default_constructor_refuse(value, reason):
    assert reason in argument_error(lambda: m.join_labels(value))


def test_an_iterable_with_a_wrong_item_raises_when_read():
    with pytest.raises(TypeError, match="item 1: expected Label, got int"):
        m.join_labels(iter([m.Label("a"), 1, m.Label("c")]))


def test_reference_wrapper_parameters_refer_to_the_object():
    c = m.Counter()
    m.bump(c)
    m.bump(c)
    assert c.count == 2
    argument_error(lambda: m.bump(None))
    argument_error(lambda: m.bump(3))


def test_reference_wrapper_to_const_takes_what_a_const_reference_takes():
    assert m.read(41) == 42
    argument_error(lambda: m.read("41"))


def test_reference_wrapper_results_convert_the_referent():
    assert m.shared_count() == 0
    assert isinstance(m.shared_counter(), m.Counter)


def test_pointers_to_value_converted_types():
    items = [1, 2, 3]
    assert m.sum_or_none(items) == 6
    assert items == [1, 2, 3]  # the function changed a temporary
    assert m.sum_or_none(None) is None
    assert m.size_of_map({"a": 1, "b": 2}) == 2
    assert m.size_of_map(None) == 0
    assert "item 1: expected int, got str" in argument_error(lambda: m.sum_or_none([1, "x"]))
    argument_error(lambda: m.size_of_map([1]))


def test_vectors_of_unique_pointers_hand_their_objects_over():
    counters = m.owned_counters(3)
    assert [c if c is None else c.count for c in counters] == [0, None, 2]
    assert isinstance(counters[0], m.Counter)
    assert m.owned_counters(0) == []
