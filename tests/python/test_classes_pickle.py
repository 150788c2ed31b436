"""Pickling of wrapped instances: every protocol, init args, state, dictionaries, refusals."""
import copy
import pickle

import pytest

import classes_pickle as m

PROTOCOLS = range(0, pickle.HIGHEST_PROTOCOL + 1)
# The picklers of this Python: 2.7 also has the C one.
PICKLERS = [pickle]
try:
    import cPickle
    PICKLERS.append(cPickle)
except ImportError:
    pass


def round_trip(obj, protocol):
    """The copy pickle makes; every other pickler of this Python must make an equal one."""
    copies = [p.loads(p.dumps(obj, protocol)) for p in PICKLERS]
    for other in copies[1:]:
        assert type(other) is type(copies[0]) and vars(other) == vars(copies[0])
    return copies[0]


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_init_args(protocol):
    p = round_trip(m.point(1.5, -2), protocol)
    assert type(p) is m.point and (p.x, p.y) == (1.5, -2)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_init_args_and_state(protocol):
    a = m.account("ada")
    a.balance = 120
    b = round_trip(a, protocol)
    assert (b.owner, b.balance) == ("ada", 120)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_state_that_manages_the_dictionary(protocol):
    t = m.tally()
    t.count = 7
    t.note = "kept"
    u = round_trip(t, protocol)
    assert u.count == 7 and u.note == "kept"


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_dictionary_only(protocol):
    b = m.bag()
    b.items = [1, 2]
    c = round_trip(b, protocol)
    assert type(c) is m.bag and c.items == [1, 2]
    assert type(round_trip(m.bag(), protocol)) is m.bag


def test_reduce_results():
    assert m.bag().__reduce__() == (m.bag, ())
    b = m.bag()
    b.k = 1
    r = b.__reduce__()
    assert r[:2] == (m.bag, ()) and r[2] is b.__dict__
    assert m.point(1, 2).__reduce__() == (m.point, (1.0, 2.0))
    assert m.careless().__reduce__() == (m.careless, (), (5,))


def test_copy_uses_the_same_protocol():
    a = m.account("bob")
    a.balance = 3
    b = copy.deepcopy(a)
    assert (b.owner, b.balance) == ("bob", 3) and b is not a


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("pickler", PICKLERS)
def test_refused_when_not_enabled(protocol, pickler):
    with pytest.raises(RuntimeError) as info:
        pickler.dumps(m.sealed(), protocol)
    assert str(info.value) == ('Pickling of "classes_pickle.sealed" instances is not enabled '
                               '(https://quorl.example/python/pickling)')
    assert type(info.value.args[0]) is str


def test_refused_when_getstate_does_not_manage_a_non_empty_dictionary():
    c = m.careless()
    assert round_trip(c, 2).n == 5
    c.extra = 1
    with pytest.raises(RuntimeError, match=r"^Incomplete pickle support \(__getstate_manages_dict__ not set\)$"):
        pickle.dumps(c)


def test_instance_flag_shadows_the_class_flag():
    p = m.point(1, 2)
    p.__safe_for_unpickling__ = False
    with pytest.raises(RuntimeError, match="is not enabled"):
        pickle.dumps(p)


class forged(object):
    """Pickles as an account whose state is whatever the test asks for."""

    def __init__(self, state):
        self.state = state

    def __reduce__(self):
        return (m.account, ("eve",), self.state)


@pytest.mark.parametrize("state, error", [("garbage", TypeError), ((), ValueError), (("x",), TypeError),
                                          ((2 ** 100,), OverflowError)])
def test_corrupted_state_gives_clear_errors(state, error):
    data = pickle.dumps(forged(state))
    with pytest.raises(error):
        pickle.loads(data)


def test_corrupted_init_args_give_argument_errors():
    class bad_args(object):
        def __reduce__(self):
            return (m.point, ("a", "b"))

    with pytest.raises(TypeError):
        pickle.loads(pickle.dumps(bad_args()))


def test_setstate_with_a_foreign_self():
    with pytest.raises(TypeError):
        m.account.__setstate__(5, (1,))
    with pytest.raises(TypeError):
        m.tally.__setstate__(m.bag(), (1, {}))


@pytest.mark.parametrize("obj", [lambda: m.point(1, 2), lambda: m.account("x"), lambda: m.tally(),
                                 lambda: m.bag()])
def test_no_drift_round_trips(obj, no_drift):
    no_drift(lambda: pickle.loads(pickle.dumps(obj(), 2)), m)


def test_no_drift_refusals(no_drift):
    no_drift(lambda: pickle.dumps(m.sealed()), m, expect=RuntimeError)
    no_drift(lambda: pickle.loads(pickle.dumps(forged("garbage"))), m, expect=TypeError)
