"""Values move: results, operator results and factories go into their instances without a copy;
move-only types convert both ways; T&& parameters and ref-qualified members bind."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import pytest

import value_moves as m


@pytest.fixture
def counts():
    m.reset()
    return m.counts


@pytest.mark.parametrize("make", [
    lambda: m.make_counted(3),
    lambda: m.Counted(1) + m.Counted(2),
    lambda: m.Counted(1, 2),
], ids=["result", "operator", "factory"])
def test_results_move_into_their_instances(make, counts):
    value = make()
    assert value.value == 3
    copies, moves = counts()
    assert copies == 0
    assert moves <= 1


def test_a_const_reference_parameter_neither_copies_nor_moves(counts):
    c = m.Counted(4)
    assert m.read_const(c) == 4
    assert counts() == (0, 0)


def test_an_rvalue_reference_parameter_moves_from_the_instance(counts):
    c = m.Counted(5)
    assert m.take_rvalue(c) == 5
    assert c.value == -1  # moved from
    assert counts() == (0, 1)


def test_move_only_results_and_parameters():
    t = m.make_token(5)
    assert t.value() == 5 and t.valid()
    assert m.take_token(t) == 5
    assert not t.valid()  # the parameter took the value out of the instance
    assert m.take_token(m.Token(6)) == 6


def test_rvalue_qualified_member_moves_from_its_object():
    t = m.Token(8)
    assert t.consume() == 8
    assert not t.valid()


def test_ref_qualified_members_of_an_unexposed_base():
    e = m.Exposed()
    assert e.get() == 7 and e.get_const() == 7
    assert e.take() == 7
    assert e.get() == 0


def test_untyped_pointers_cross_as_capsules():
    handle = m.make_handle()
    assert type(handle).__name__ == "PyCapsule"
    assert m.read_handle(handle) == 42
    assert m.read_handle(None) == -1
    with pytest.raises(TypeError):
        m.read_handle(42)
