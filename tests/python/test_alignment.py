"""Values of over-aligned C++ types (alignas(32), 64, 128) held by wrapped instances: every
object is built at an address aligned for it, in the instance or in a separate block, and
destroyed exactly once."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import gc
import pickle

import pytest

import alignment as m

TYPES = [m.Vec32, m.Vec64, m.Vec128]


@pytest.fixture(autouse=True)
def all_destroyed():
    gc.collect()
    before = m.live()
    yield
    gc.collect()
    assert m.live() == before, "every C++ value was destroyed exactly once"


@pytest.mark.parametrize("cls", TYPES, ids=lambda c: c.__name__)
def test_construction_copies_and_pickling_are_aligned(cls):
    before = m.live()
    values = [cls(float(i)) for i in range(50)]     # instances at many addresses
    assert m.live() - before == 50
    assert all(v.is_aligned() and v.first() == i for i, v in enumerate(values))
    copies = [v.doubled() for v in values]           # by-value results copied into instances
    assert all(c.is_aligned() and c.first() == 2 * i for i, c in enumerate(copies))
    revived = [pickle.loads(pickle.dumps(v)) for v in values]
    assert all(type(r) is cls and r.is_aligned() and r.first() == i for i, r in enumerate(revived))
    del values, copies, revived
    assert m.live() == before


@pytest.mark.parametrize("cls", TYPES, ids=lambda c: c.__name__)
def test_a_second_value_goes_to_an_aligned_separate_block(cls):
    # __init__ again builds a second C++ value; the instance's storage is taken, so it goes to a
    # separate block, which must be aligned too. Both are destroyed with the instance.
    before = m.live()
    v = cls(1.0)
    cls.__init__(v, 5.0)
    assert m.live() - before == 2
    assert v.is_aligned() and v.first() == 5.0       # the newest value is found first
    del v
    assert m.live() == before


@pytest.mark.parametrize("cls", TYPES, ids=lambda c: c.__name__)
def test_python_subclasses_hold_aligned_values(cls):
    class Sub(cls):
        def twice(self):
            return 2 * self.first()

    items = [Sub(float(i)) for i in range(20)]
    assert all(s.is_aligned() and s.twice() == 2 * i for i, s in enumerate(items))
