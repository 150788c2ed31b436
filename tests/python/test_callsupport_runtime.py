"""Life support and C++ iteration over Python iterables, through a real extension module."""
# Python 3 only: its module uses METH_FASTCALL, which 2.7 does not have.
# needs: python3
import gc
import sys
import weakref

import pytest

import callsupport_runtime as m


class Nurse(object):
    pass


class Patient(object):
    pass


def test_patient_lives_exactly_as_long_as_its_nurse():
    nurse, patient = Nurse(), Patient()
    before = sys.getrefcount(patient)
    watch = weakref.ref(patient)

    assert m.link(nurse, patient) is True
    assert sys.getrefcount(patient) == before + 1
    assert weakref.getweakrefcount(nurse) == 1

    del patient
    gc.collect()
    assert watch() is not None, "the nurse keeps the patient alive"
    del nurse
    assert watch() is None, "the patient dies with its nurse"


def test_refcount_restored_and_link_gone_after_nurse_dies():
    nurse, patient = Nurse(), Patient()
    before = sys.getrefcount(patient)
    for _ in range(3):
        assert m.link(nurse, patient)
    assert sys.getrefcount(patient) == before + 3
    links = weakref.getweakrefs(nurse)
    assert len(links) == 3
    callback = links[0].__callback__
    assert type(callback).__name__ == "life_support"
    assert type(callback).__module__ == "Quorl.Python"
    del links, callback
    del nurse
    assert sys.getrefcount(patient) == before


@pytest.mark.parametrize("nurse", [None, "same"])
def test_nothing_to_do(nurse):
    patient = Patient()
    if nurse == "same":
        nurse = patient
    before = sys.getrefcount(patient)
    assert m.link(nurse, patient) is False
    assert sys.getrefcount(patient) == before
    if nurse is patient:
        assert weakref.getweakrefcount(patient) == 0


@pytest.mark.parametrize("nurse", [1, "text", (1,), [1], {}])
def test_nurse_without_weak_references_fails_cleanly(nurse):
    patient = Patient()
    before = sys.getrefcount(patient)
    with pytest.raises(TypeError, match="weak reference"):
        m.link(nurse, patient)
    assert sys.getrefcount(patient) == before


def test_callback_called_by_hand_is_refused():
    nurse, patient = Nurse(), Patient()
    m.link(nurse, patient)
    before = sys.getrefcount(patient)
    (ref,) = weakref.getweakrefs(nurse)
    with pytest.raises(TypeError, match="only when its nurse dies"):
        ref.__callback__(ref)
    with pytest.raises(TypeError):
        ref.__callback__()
    assert sys.getrefcount(patient) == before
    assert ref() is nurse
    del ref
    del nurse
    assert sys.getrefcount(patient) == before - 1


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: [1, "a", None], [1, "a", None]),
        (lambda: (i * i for i in range(4)), [0, 1, 4, 9]),
        (lambda: {"k": 1}, ["k"]),
        (lambda: range(0), []),
        (lambda: iter("xy"), ["x", "y"]),
    ],
)
def test_walk_any_iterable(make, expected):
    assert m.walk(make()) == expected


def gen_raising_midway():
    yield 1
    raise ValueError("midway")


class IterReturnsInt(object):
    def __iter__(self):
        return 5


class OnlyGetitem(object):
    # The old sequence protocol: items until IndexError.
    def __getitem__(self, i):
        if i >= 3:
            raise IndexError(i)
        return i * 10


def test_walk_a_sequence_without_iter():
    assert m.walk(OnlyGetitem()) == [0, 10, 20]


@pytest.mark.parametrize(
    "iterable, error, text",
    [
        (5, TypeError, "'int' object is not iterable"),
        (IterReturnsInt(), TypeError, "non-iterator"),
        (gen_raising_midway(), ValueError, "midway"),
    ],
)
def test_walk_bad_input_raises(iterable, error, text):
    before = sys.getrefcount(iterable)
    with pytest.raises(error, match=text):
        m.walk(iterable)
    assert sys.getrefcount(iterable) == before


def test_walk_releases_every_item():
    items = [object() for _ in range(5)]
    before = [sys.getrefcount(o) for o in items]
    out = m.walk(items)
    assert [sys.getrefcount(o) for o in items] == [b + 1 for b in before]
    del out
    assert [sys.getrefcount(o) for o in items] == before


@pytest.mark.parametrize(
    "function, iterable, expected",
    [
        (m.sum_ints, [1, 2, 3], 6),
        (m.sum_ints, (i for i in range(5)), 10),
        (m.sum_ints, [], 0),
        (m.join_texts, ["a", "b", "c"], "a+b+c"),
        (m.join_texts, iter(()), ""),
        (m.objects, {"k": 1}, ["k"]),
        (m.objects, "xy", ["x", "y"]),
    ],
)
def test_typed_iteration(function, iterable, expected):
    assert function(iterable) == expected


@pytest.mark.parametrize(
    "function, iterable, error, text",
    [
        (m.sum_ints, [1, "two", 3], TypeError, "str"),
        (m.sum_ints, [1, 2**100], OverflowError, ""),
        (m.join_texts, ["a", 1], TypeError, "int"),
        (m.sum_ints, 3, TypeError, "'int' object is not iterable"),
        (m.objects, gen_raising_midway(), ValueError, "midway"),
        (m.sum_ints, IterReturnsInt(), TypeError, "non-iterator"),
    ],
)
def test_typed_iteration_bad_input(function, iterable, error, text):
    items = list(iterable) if isinstance(iterable, list) else []
    before = [sys.getrefcount(o) for o in items]
    with pytest.raises(error, match=text):
        function(iterable)
    assert [sys.getrefcount(o) for o in items] == before
