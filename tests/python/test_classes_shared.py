"""A class exposed by one extension module is used by another, built separately."""
import pytest

import classes_shared_a as a
import classes_shared_b as b


def test_arguments_cross_modules():
    w = a.widget(3)
    assert b.size_of(w) == 3 and b.kind_of(w) == "widget"
    b.resize(w, 8)
    assert w.size == 8


def test_results_cross_modules():
    g = b.grown(a.widget(1))
    assert type(g) is a.widget and g.size == 2
    made = b.make_gadget(5)
    assert type(made) is a.gadget and made.size == 5 and b.kind_of(made) == "gadget"


def test_shared_ownership_crosses_modules():
    g = a.gadget(4)
    assert b.use_count(g) >= 1 and b.size_of(g) == 4


def test_wrong_types_are_refused():
    with pytest.raises(TypeError):
        b.size_of(5)
