"""Classes of unusual shapes: aggregates, union members, pimpl classes, vectors of move-only items."""
import gc
import struct

import pytest

import classes_layouts as m


def test_aggregates_are_brace_initialised():
    a = m.aggregate(3, 1.5, "box")
    assert (a.count, a.weight, a.name) == (3, 1.5, "box")
    b = m.aggregate(7)  # the other members value-initialised
    assert (b.count, b.weight, b.name) == (7, 0.0, "")
    with pytest.raises(TypeError, match="did not match"):
        m.aggregate("x")


def test_union_members_share_storage():
    v = m.tagged_value()
    v.float_value = 1.0
    assert v.as_int == struct.unpack("i", struct.pack("f", 1.0))[0]
    v.as_int = 0
    assert v.as_float == 0.0
    r = m.raw_bits()
    r.f = 2.0
    assert r.u == m.float_bits(2.0) == struct.unpack("I", struct.pack("f", 2.0))[0]
    v.bits = r
    assert v.bits.f == 2.0
    with pytest.raises(TypeError):
        v.as_int = "x"
    with pytest.raises(AttributeError):
        v.as_float = 1.0  # read-only


def test_pimpl_class_is_built_and_destroyed_through_its_own_destructor():
    gc.collect()
    before = m.widgets_alive()
    w = m.pimpl_widget(4)
    u = m.make_widget(2)
    assert (w.size(), u.size(), m.widgets_alive()) == (4, 2, before + 2)
    del w, u
    gc.collect()
    assert m.widgets_alive() == before


def test_vector_of_move_only_items():
    v = m.move_only_vector()
    v.add(1)
    v.add(5)
    assert (len(v), v.value_at(1), v.value_at(9)) == (2, 5, -1)
