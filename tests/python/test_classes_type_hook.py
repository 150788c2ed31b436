"""A hierarchy without virtual functions that names its own types through a type hook."""
import pytest

import classes_type_hook as m


@pytest.mark.parametrize("make, cls", [
    (lambda: m.shared(0), m.Shape),
    (lambda: m.shared(1), m.Circle),
    (lambda: m.shared(2), m.Square),
    (lambda: m.shared(3), m.Shape),  # the hook names a type without a class
    (lambda: m.borrowed(1), m.Circle),
    (lambda: m.borrowed(2), m.Square),
])
def test_results_are_instances_of_the_class_the_hook_names(make, cls):
    assert type(make()) is cls


def test_derived_members_are_reached_through_the_named_type():
    c = m.shared(1)
    assert c.radius == 2.5
    s = m.shared(2)
    assert (s.side, s.extra, m.square_side(s)) == (3.0, 9, 3.0)  # the address was adjusted
    s.id = 4
    assert m.shape_id(s) == 4
    b = m.borrowed(2)
    b.side = 5.0
    assert m.square_side(m.borrowed(2)) == 5.0


def test_objects_of_other_types_are_refused():
    with pytest.raises(TypeError, match="did not match"):
        m.square_side(m.shared(1))
    with pytest.raises(TypeError, match="did not match"):
        m.square_side(m.shared(3))
