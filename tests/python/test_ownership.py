"""Ownership across the boundary: std::unique_ptr results and parameters."""
import gc
import sys

import pytest

import ownership as m

# 2.7's long takes an int parameter as its int does; results that fit are int.
INT_VALUES = [3] if sys.version_info[0] >= 3 else [3, long(3)]  # noqa: F821


@pytest.fixture
def counts():
    """The change of the (constructed, destroyed) counts since the test started."""
    gc.collect()
    c0, d0 = m.counts()

    def delta():
        gc.collect()
        c, d = m.counts()
        return c - c0, d - d0

    return delta


@pytest.mark.parametrize("value", INT_VALUES)
def test_unique_ptr_result_gives_python_ownership(counts, value):
    b = m.make_base(value)
    assert type(b) is m.Base and b.value == 3 and type(b.value) is int
    assert counts() == (1, 0)
    del b
    assert counts() == (1, 1)


def test_polymorphic_result_comes_back_as_the_most_derived_class(counts):
    d = m.make_derived_as_base(4)
    assert type(d) is m.Derived and d.kind() == "derived" and type(d.kind()) is str
    del d
    assert counts() == (1, 1)


def test_null_unique_ptr_is_none():
    assert m.make_null() is None
    assert m.consume(None) == -1


@pytest.mark.parametrize("make", [m.make_base, m.Base])
def test_unique_ptr_parameter_takes_ownership(counts, make):
    b = make(5)
    assert m.consume(b) == 5
    assert counts() == (1, 1)  # destroyed by the function that took it
    with pytest.raises(TypeError, match="did not match"):
        b.value  # noqa: B018: the instance is empty now
    with pytest.raises(TypeError, match="argument 1: its C\\+\\+ object was moved out"):
        m.consume(b)
    del b
    assert counts() == (1, 1)  # nothing destroyed twice


def test_method_called_through_the_class_on_an_emptied_instance_is_refused():
    # In 2.7 m.Base.kind is an unbound method, in Python 3 the function itself: both refuse.
    b = m.Base(2)
    m.consume(b)
    with pytest.raises(TypeError, match="did not match"):
        m.Base.kind(b)


def test_object_kept_by_cpp_outlives_its_python_instance(counts):
    m.keep(m.make_base(7))
    assert m.kept_value() == 7
    assert counts() == (1, 0)
    m.drop_kept()
    assert counts() == (1, 1)


def test_derived_instance_created_in_python_hands_its_object_to_a_base_parameter(counts):
    # A Derived made from Python owns a unique_ptr<Derived>; Base's destructor is virtual.
    d = m.Derived(1)
    assert m.owns(d)
    assert m.consume(d) == 1
    assert counts() == (1, 1) and not m.owns(d)
    with pytest.raises(TypeError, match="argument 1: it owns no C\\+\\+ object to hand over"):
        m.consume(d)
    kept = m.Derived(2)
    m.keep(kept)
    assert m.kept_value() == 2 and counts() == (2, 1)
    del kept
    assert counts() == (2, 1)  # C++ owns it now
    m.drop_kept()
    assert counts() == (2, 2)


def test_ownership_is_queried_per_instance():
    assert m.owns(m.Base(1)) and m.owns(m.make_base(1)) and m.owns(m.Valued())
    assert not m.owns(m.global_valued())  # refers to an object C++ owns
    b = m.make_base(1)
    m.consume(b)
    assert not m.owns(b)
    with pytest.raises(TypeError, match="int is not a wrapped class"):
        m.owns(1)


@pytest.mark.parametrize("make, consume, reason", [
    (m.PlainDerived, m.consume_plain, "a base without a virtual destructor"),
    (m.Valued, m.consume_valued, "did not match"),  # held by value inside the instance
    (m.global_valued, m.consume_valued, "it owns no C\\+\\+ object"),  # owned by C++
])
def test_objects_that_cannot_be_handed_over_are_refused(make, consume, reason):
    o = make()
    with pytest.raises(TypeError, match=reason):
        consume(o)
    assert o.value in (3, 4)


def test_the_same_derived_object_is_not_handed_over_twice():
    d = m.Derived(1)
    with pytest.raises(TypeError, match="same object"):
        m.consume_two(d, d)
    assert m.owns(d)


def test_no_drift(no_drift):
    no_drift(lambda: m.consume(m.make_base(1)), m)
    no_drift(lambda: m.make_derived_as_base(1), m)
    b = m.make_base(1)
    m.consume(b)
    no_drift(lambda: m.consume(b), m, expect=TypeError)
