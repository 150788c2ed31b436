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


def test_instance_held_by_value_is_not_taken():
    # A Derived made from Python is held as unique_ptr<Derived>: not a unique_ptr<Base>.
    d = m.Derived(1)
    with pytest.raises(TypeError, match="did not match"):
        m.consume(d)
    assert m.value_of(d) == 1


def test_no_drift(no_drift):
    no_drift(lambda: m.consume(m.make_base(1)), m)
    no_drift(lambda: m.make_derived_as_base(1), m)
    b = m.make_base(1)
    m.consume(b)
    no_drift(lambda: m.consume(b), m, expect=TypeError)
