"""A class exposed by one extension module is used by another, built separately."""
import gc
import weakref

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


def test_shared_ptr_of_a_class_held_by_value():
    # classes_shared_a registers nothing for std::shared_ptr<plain>: the conversions are those of
    # the module whose signatures name it.
    p = a.plain(3)
    alive = weakref.ref(p)
    b.keep_plain(p)
    assert b.kept() is p
    del p
    gc.collect()
    assert alive() is not None and b.kept().size == 3
    b.keep_plain(None)
    assert b.kept() is None
    gc.collect()
    assert alive() is None
    made = b.make_plain(5)
    assert type(made) is a.plain and made.size == 5 and not b.is_null(made)
    assert b.is_null(None)
    with pytest.raises(TypeError):
        b.keep_plain(a.widget(1))


def test_classes_make_no_shared_ptr_conversions_until_used():
    assert a.unshared().size == 0
    assert not a.unshared_pointer_known()


def test_wrong_types_are_refused():
    with pytest.raises(TypeError):
        b.size_of(5)
