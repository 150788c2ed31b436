"""Containers bound as classes: sequence and mapping protocols with reference semantics."""
import pickle
import sys

import pytest

import stl_bind as m

PY2 = sys.version_info[0] == 2
# Values of every integer type of this Python: 2.7 has int and long.
INTEGERS = [1, 2, 3] if not PY2 else [1, long(2), 3]  # noqa: F821


def test_vector_protocol():
    v = m.IntVector([1, 2, 3])
    assert (len(v), v[0], v[-1], list(v[1:]), list(v[::-1])) == (3, 1, 3, [2, 3], [3, 2, 1])
    v.append(4)
    v.extend([5, 6])
    v.extend(v)
    assert list(v) == [1, 2, 3, 4, 5, 6] * 2
    v.clear()
    v.extend(range(5))
    v.insert(0, -1)
    v.insert(-1, 9)
    v.insert(100, 10)
    assert list(v) == [-1, 0, 1, 2, 3, 9, 4, 10]
    assert (v.pop(), v.pop(0), v.pop(-2)) == (10, -1, 9)
    v[0] = 10
    v[-1] = 40
    v[1:3] = [7, 8, 9]
    assert list(v) == [10, 7, 8, 9, 3, 40]
    v[::2] = [0, 0, 0]
    assert list(v) == [0, 7, 0, 9, 0, 40]
    del v[0]
    del v[::-2]
    assert list(v) == [0, 0]
    assert (0 in v, 5 in v, "x" in v, v.count(0), v.index(0)) == (True, False, False, 2, 0)
    assert repr(m.IntVector([1, 2])) == "IntVector[1, 2]"
    assert m.IntVector([1]) == m.IntVector([1]) and m.IntVector([1]) != m.IntVector([2])


@pytest.mark.parametrize("op,exc", [
    (lambda v: v[3], IndexError),
    (lambda v: v[-4], IndexError),
    (lambda v: v.__setitem__(5, 1), IndexError),
    (lambda v: v.__delitem__(-9), IndexError),
    (lambda v: v.pop(7), IndexError),
    (lambda v: m.IntVector().pop(), IndexError),
    (lambda v: v.__setitem__(slice(None, None, 2), [1]), ValueError),
    (lambda v: v.index(42), ValueError),
    (lambda v: v.append("x"), TypeError),
    (lambda v: v.append(2 ** 70), OverflowError),
    (lambda v: m.IntVector([1, "x"]), TypeError),
])
def test_vector_refusals(op, exc):
    v = m.IntVector([1, 2, 3])
    with pytest.raises(exc):
        op(v)
    assert list(v) == [1, 2, 3]


def test_vector_reference_semantics_and_conversions():
    v = m.IntVector([1, 2])
    m.double_in_place(v)
    assert list(v) == [2, 4]
    assert m.total(v) == 6 and m.total(INTEGERS) == 6 and m.by_value((1, 2)) == 2
    v.extend(INTEGERS[1:2])
    assert list(v) == [2, 4, 2]
    del v[-1]
    r = m.make(2)
    assert type(r) is m.IntVector and list(r) == [7, 7]
    assert "(IntVector)arg1" in m.total.__doc__
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        copy = pickle.loads(pickle.dumps(v, protocol))
        assert type(copy) is m.IntVector and copy == v


def test_map_protocol():
    w = m.Weights({"a": 1.5})
    w["b"] = 2
    assert (len(w), w["a"], "a" in w, 3 in w, "z" in w) == (2, 1.5, True, False, False)
    assert (w.get("z"), w.get("z", 0.0), w.get("a")) == (None, 0.0, 1.5)
    assert type(list(w.keys())[0]) is str  # 2.7 too: keys of std::string are str
    assert (w.keys(), w.values(), w.items(), list(w)) == (
        ["a", "b"], [1.5, 2.0], [("a", 1.5), ("b", 2.0)], ["a", "b"])
    del w["a"]
    assert repr(w) == "Weights{'b': 2.0}"
    for bad in ["nope", 3]:
        with pytest.raises(KeyError):
            w[bad]
        with pytest.raises(KeyError):
            del w[bad]
    with pytest.raises(TypeError):
        w["c"] = "x"
    if PY2:  # a unicode key is not a std::string in 2.7
        with pytest.raises(TypeError):
            w[u"c"] = 1.0
    m.set_weight(w, "c", 3)
    assert m.weight_sum(w) == 5.0 and m.weight_sum({"q": 1.0}) == 1.0
    assert pickle.loads(pickle.dumps(w)) == w
    assert m.Weights({"a": 1.0}) != m.Weights()


def test_no_drift(no_drift):
    v = m.IntVector([1, 2, 3])
    w = m.Weights({"a": 1.0})
    no_drift(lambda: (v[1:], v[-1], 2 in v, repr(v), list(v)), m)
    no_drift(lambda: m.total([1, 2, 3]), m)
    no_drift(lambda: m.make(3), m)
    no_drift(lambda: (w["a"], w.get("b"), w.items(), repr(w)), m)
    no_drift(lambda: w["nope"], m, expect=KeyError)
    no_drift(lambda: v[9], m, expect=IndexError)
