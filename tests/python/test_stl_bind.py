"""Containers bound as classes: sequence and mapping protocols with reference semantics."""
import gc
import pickle
import sys

import pytest

import stl_bind as m

PY2 = sys.version_info[0] == 2
# Values of every integer type of this Python: 2.7 has int and long.
INTEGERS = [1, 2, 3] if not PY2 else [1, long(2), 3]  # noqa: F821


def clear(sequence):
    """sequence.clear(), which 2.7's list does not have."""
    del sequence[:]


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
    assert not m.IntVector([1]) != m.IntVector([1])  # != is the opposite of ==, on 2.7 too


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
    assert not m.Weights({"a": 1.0}) != m.Weights({"a": 1.0})


def test_no_drift(no_drift):
    v = m.IntVector([1, 2, 3])
    w = m.Weights({"a": 1.0})
    no_drift(lambda: (v[1:], v[-1], 2 in v, repr(v), list(v)), m)
    no_drift(lambda: m.total([1, 2, 3]), m)
    no_drift(lambda: m.make(3), m)
    no_drift(lambda: (w["a"], w.get("b"), w.items(), repr(w)), m)
    no_drift(lambda: w["nope"], m, expect=KeyError)
    no_drift(lambda: v[9], m, expect=IndexError)


def walk(sequence, mutate, limit=50):
    """What iterating `sequence` yields while `mutate(sequence, step)` changes it at each step."""
    seen = []
    for step, item in enumerate(sequence):
        seen.append(item)
        if step >= limit:
            break
        mutate(sequence, step)
    return seen, list(sequence)


MUTATIONS = [
    ("extend", lambda s, i: s.extend(range(100)) if i < 2 else None),
    ("append", lambda s, i: s.append(i) if i < 5 else None),
    ("clear", lambda s, i: clear(s)),
    ("clear and refill", lambda s, i: (clear(s), s.extend([7, 8])) if i == 0 else None),
    ("pop front", lambda s, i: s.pop(0)),
    ("pop back", lambda s, i: s.pop()),
    ("insert front", lambda s, i: s.insert(0, -i) if i < 3 else None),
    ("delete slice", lambda s, i: s.__delitem__(slice(0, 2))),
    ("grow slice", lambda s, i: s.__setitem__(slice(0, 1), [9] * 40) if i == 1 else None),
    ("shrink slice", lambda s, i: s.__setitem__(slice(None), [5])),
]


@pytest.mark.parametrize("name,mutate", MUTATIONS, ids=[n for n, _ in MUTATIONS])
def test_vector_iteration_under_mutation_behaves_as_a_list(name, mutate):
    assert walk(m.IntVector([1, 2, 3, 4]), mutate) == walk([1, 2, 3, 4], mutate)


def test_vector_iterators_follow_the_container_as_list_iterators_do():
    for make in (list, m.IntVector):
        v = make([1, 2, 3])
        made_before_clear = iter(v)
        clear(v)
        assert list(made_before_clear) == [], make
        v.extend([4, 5])
        assert list(made_before_clear) == [], make  # exhausted stays exhausted
        fresh = iter(v)
        assert next(fresh) == 4
        v.append(6)
        assert list(fresh) == [5, 6], make
    # An iterator keeps its container alive.
    it = iter(m.IntVector([1, 2]))
    gc.collect()
    assert list(it) == [1, 2]
    assert type(iter(m.IntVector())).__name__ == "iterator"


@pytest.mark.parametrize("target", [
    slice(0, 1), slice(1, None), slice(None), slice(3, 3), slice(None, None, -1),
    slice(None, None, 1), slice(-1, 0, -1),
])
def test_vector_slice_assignment_from_itself_behaves_as_a_list(target):
    expected, v = [1, 2, 3], m.IntVector([1, 2, 3])
    try:
        expected[target] = expected
    except ValueError:
        with pytest.raises(ValueError):
            v[target] = v
    else:
        v[target] = v
    assert list(v) == expected


class Clearing(object):
    """Equal to nothing; comparing it empties the containers it was told about first."""

    def __init__(self, *victims):
        self.victims = victims

    def __eq__(self, other):
        for victim in self.victims:
            for key in list(victim.keys()) if hasattr(victim, "keys") else [0] * len(victim):
                del victim[key]
        return False

    def __ne__(self, other):  # 2.7 does not derive != from ==
        return not self.__eq__(other)

    __hash__ = object.__hash__


def test_comparisons_that_mutate_the_container_are_safe():
    v = m.ObjectVector()
    v.extend([Clearing(v) for _ in range(20)])
    probe = Clearing()
    assert v.count(probe) == 0 and len(v) == 0
    v.extend([Clearing(v) for _ in range(20)])
    assert probe not in v and len(v) == 0
    v.extend([Clearing(v) for _ in range(20)])
    with pytest.raises(ValueError):
        v.index(probe)
    a, b = m.ObjectVector(), m.ObjectVector()
    a.extend([Clearing(a, b) for _ in range(20)])
    b.extend([object() for _ in range(20)])
    assert a != b and len(a) == len(b) == 0
    x, y = m.ObjectMap(), m.ObjectMap()
    for k in range(20):
        x[str(k)] = Clearing(x, y)
        y[str(k)] = object()
    assert x != y and len(x) == len(y) == 0


def test_map_iteration_under_mutation_walks_the_keys_it_started_with():
    w = m.Weights({"a": 1.0, "b": 2.0})
    seen = []
    for key in w:
        seen.append(key)
        w[key * 2] = 0.0
        w.__delitem__("b") if "b" in w else None
    assert seen == ["a", "b"] and sorted(w) == ["a", "aa", "bb"]
    it = iter(w)
    for key in w:
        del w[key]
    del w
    gc.collect()
    assert list(it) == ["a", "aa", "bb"]


class Meddler(object):
    """Changes its container when it dies: replacing or removing it runs Python code."""

    def __init__(self, container, change):
        self.container, self.change = container, change

    def __del__(self):
        self.change(self.container)


def empty(c):
    for key in list(c.keys()) if hasattr(c, "keys") else [0] * len(c):
        del c[key]


def grow(c):
    if hasattr(c, "keys"):
        for k in range(50):
            c["k%d" % k] = k
    else:
        c.extend(range(50))


REMOVALS = [
    ("clear", clear),
    ("assign item", lambda c: c.__setitem__(0, 5)),
    ("delete item", lambda c: c.__delitem__(0)),
    ("delete slice", lambda c: c.__delitem__(slice(0, 2))),
    ("assign slice", lambda c: c.__setitem__(slice(0, 1), [7])),
    ("assign extended slice", lambda c: c.__setitem__(slice(None, None, 2), [7, 8])),
]


@pytest.mark.parametrize("name,remove", REMOVALS, ids=[n for n, _ in REMOVALS])
@pytest.mark.parametrize("change", [empty, grow], ids=["empties", "grows"])
def test_items_that_change_the_vector_when_removed_behave_as_in_a_list(name, remove, change):
    def run(make):
        c = make([])
        c.append(Meddler(c, change))
        c.extend([1, 2])
        remove(c)
        return [x for x in c if not isinstance(x, Meddler)]

    assert run(m.ObjectVector) == run(list)


@pytest.mark.parametrize("remove", [
    lambda c: c.__setitem__("a", 1), lambda c: c.__delitem__("a"),
], ids=["assign", "delete"])
@pytest.mark.parametrize("change", [empty, grow], ids=["empties", "grows"])
def test_values_that_change_the_map_when_removed_behave_as_in_a_dict(remove, change):
    def run(make):
        c = make()
        c["a"] = Meddler(c, change)
        c["b"] = 2
        remove(c)
        return sorted(c.items())

    assert run(m.ObjectMap) == run(dict)
