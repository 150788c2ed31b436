"""Operators bound from self expressions: expression-template results, in-place forms, repr and
hash from one word, and Python's hashing rule for classes that bind __eq__."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import gc
import weakref

import pytest

import hashing_operators as m


def xy(v):
    return (v.x, v.y)


@pytest.mark.parametrize(
    "compute, expected",
    [
        (lambda a, b: a + b, (4.0, 7.0)),
        (lambda a, b: a - b, (-2.0, -3.0)),
        (lambda a, b: a * 2.5, (2.5, 5.0)),
        (lambda a, b: 2.5 * a, (2.5, 5.0)),
        (lambda a, b: -a, (-1.0, -2.0)),
        (lambda a, b: (a + b) - b * 2.0, (-2.0, -3.0)),
    ],
)
def test_expression_results_come_back_as_the_class(compute, expected):
    result = compute(m.vec(1, 2), m.vec(3, 5))
    assert type(result) is m.vec
    assert xy(result) == expected


@pytest.mark.parametrize(
    "update, expected",
    [
        (lambda a: a.__iadd__(m.vec(3, 5)), (4.0, 7.0)),
        (lambda a: a.__imul__(3.0), (3.0, 6.0)),
    ],
)
def test_inplace_forms_change_and_return_the_same_object(update, expected):
    a = m.vec(1, 2)
    assert update(a) is a
    assert xy(a) == expected


def test_inplace_statement_keeps_the_object_and_its_aliases_see_the_change():
    a = m.vec(1, 2)
    alias = a
    a += m.vec(1, 1)
    a *= 2.0
    assert a is alias and xy(alias) == (4.0, 6.0)
    b = m.bits(5)
    same = b
    b &= 4           # bound alone, as self &= other<unsigned>()
    b |= m.bits(8)   # generated from self | self; the C++ operator returns void
    assert b is same and b.v == 12
    assert (b | m.bits(1)).v == 13 and b.v == 12


def test_inplace_operator_without_a_matching_overload_lets_python_fall_back():
    a = m.vec(1, 2)
    with pytest.raises(TypeError, match=r"unsupported operand type\(s\) for \+=: 'vec' and 'str'"):
        a += "x"

    class Adds(object):
        def __radd__(self, other):
            return "radd"

    a += Adds()
    assert a == "radd"
    assert "__isub__" not in vars(m.vec)  # vec has no -=: nothing is generated for it


def test_repr_and_str_from_operator_output():
    assert repr(m.vec(1.5, -2)) == "vec(1.5, -2)"
    assert str(m.key(4)) == "key #4"
    assert repr(m.key(4)).startswith("<hashing_operators.key object at ")


@pytest.mark.parametrize(
    "cls, hashable",
    [(m.vec, False), (m.plain_equal, False), (m.key, True), (m.hash_first, True), (m.bits, True)],
)
def test_hashing_follows_pythons_rule(cls, hashable):
    obj = cls() if cls in (m.plain_equal, m.hash_first) else cls(1) if cls in (m.key, m.bits) \
        else cls(1, 2)
    if hashable:
        hash(obj)
    else:
        assert cls.__hash__ is None
        with pytest.raises(TypeError, match=f"unhashable type: '{cls.__name__}'"):
            hash(obj)
        with pytest.raises(TypeError, match="unhashable"):
            {obj}


def test_hash_from_std_hash_agrees_with_equality():
    a, b, c = m.key(3), m.key(3), m.key(4)
    assert a == b and hash(a) == hash(b) and a != c
    assert {a: "three"}[b] == "three"
    assert len({a, b, c}) == 2
    assert m.hash_first.__dict__["__hash__"] is not None and hash(m.hash_first()) == 100


def test_a_python_subclass_that_binds_eq_only_is_unhashable_too():
    class Sub(m.key):
        def __eq__(self, other):
            return True

    with pytest.raises(TypeError):
        hash(Sub(1))


def test_an_object_changed_in_place_is_still_collected():
    a = m.vec(1, 2)
    watch = weakref.ref(a)
    for _ in range(100):
        a += m.vec(1, 1)
        a *= 1.0
    a.me = a  # a cycle through the instance dictionary
    del a
    gc.collect()
    assert watch() is None


@pytest.mark.parametrize(
    "call",
    [
        lambda: m.vec(1, 2) + m.vec(3, 4),
        lambda: -m.vec(1, 2),
        lambda: m.vec(1, 2).__iadd__(m.vec(1, 1)),
        lambda: m.vec(1, 2).__iadd__("x"),
        lambda: repr(m.vec(1, 2)),
        lambda: hash(m.key(5)),
        lambda: m.bits(3).__ior__(m.bits(4)),
    ],
)
def test_no_reference_drift(no_drift, call):
    no_drift(call, m)


def test_no_drift_hashing_an_unhashable_instance(no_drift):
    no_drift(lambda: hash(m.vec(1, 2)), m, expect=TypeError)
