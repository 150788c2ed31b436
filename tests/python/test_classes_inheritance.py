"""Inheritance: Python bases, subobject addresses, most-derived classes, casts added late."""
import pytest

import classes_inheritance as m


def argument_error(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"


def test_two_bases_appear_in_declaration_order():
    assert m.derived.__bases__ == (m.base_a, m.base_b)
    assert m.n3.__mro__[:3] == (m.n3, m.n2, m.n1)


def test_an_object_passed_as_each_base_yields_that_subobject():
    d = m.derived()
    assert m.as_a(d) == m.a_part(d)
    assert m.as_b(d) == m.b_part(d)
    assert m.as_derived(d) != m.as_b(d)  # the base_b part lies elsewhere in the object
    assert m.b_value(d) == 2 and m.name_of(d) == "derived"
    d.b = 20
    assert m.b_value(d) == 20 and d.a == 1 and d.d == 3


def test_polymorphic_objects_appear_as_their_most_derived_exposed_class():
    d = m.make_derived_as_a()
    assert type(d) is m.derived
    assert m.name_of(d) == "derived" and m.b_value(d) == 2
    assert m.as_derived(d) == m.as_derived(d)
    h = m.make_hidden_as_a()
    assert type(h) is m.base_a and m.name_of(h) == "hidden"
    p = m.the_derived_as_a()
    assert type(p) is m.derived and m.as_a(p) == m.a_part(p)


def test_downcast_refused_for_an_object_of_another_type():
    plain = m.make_plain_a()
    assert type(plain) is m.base_a
    argument_error(lambda: m.as_derived(plain))
    argument_error(lambda: m.b_value(plain))
    argument_error(lambda: m.as_derived(m.base_a()))


def test_non_polymorphic_chain_casts_through_every_step_repeatedly():
    for _ in range(3):
        assert m.n1_value(m.n3()) == 1 and m.n2_value(m.n3()) == 2
    argument_error(lambda: m.n2_value(m.n1()))


def test_a_failed_cast_is_retried_after_a_new_cast_is_added():
    x = m.late()
    for _ in range(2):
        argument_error(lambda: m.n1_value(x))
    m.register_late_cast()
    assert m.n1_value(x) == 1
    assert m.n1_value(m.late()) == 1


def test_abstract_bases():
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        m.abstract_shape()
    s = m.square()
    assert s.corners() == 4 and m.corners_of(s) == 4
    made = m.make_square()
    assert type(made) is m.square and made.corners() == 4


@pytest.mark.parametrize("fn", [lambda: m.as_b(m.derived()), lambda: m.name_of(m.make_derived_as_a()),
                                lambda: m.n1_value(m.n3()), lambda: m.the_derived_as_a(),
                                lambda: m.corners_of(m.make_square())])
def test_no_drift(fn, no_drift):
    no_drift(fn, m)


def test_no_drift_on_refused_downcasts(no_drift):
    no_drift(lambda: m.as_derived(m.make_plain_a()), m, expect=TypeError)


def test_a_python_subclass_of_a_wrapped_class_passes_as_its_base():
    class Mine(m.derived):
        pass

    mine = Mine()
    assert m.as_a(mine) == m.a_part(mine)
    assert m.name_of(mine) == "derived"


def test_a_finaliser_assigned_to_a_wrapped_base_runs_for_wrapped_derived_classes():
    seen = []
    for base, classes in [(m.base_a, (m.base_a, m.derived)), (m.n1, (m.n2, m.n3))]:
        base.__del__ = lambda self: seen.append(type(self).__name__)
        try:
            for cls in classes:
                cls()
        finally:
            del base.__del__
    m.derived()
    assert seen == ["base_a", "derived", "n2", "n3"]
