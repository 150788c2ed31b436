"""Deallocation of wrapped instances that runs code: C++ destructors calling virtual functions,
Python finalizers, weak-reference callbacks, and held objects that release Python objects."""
import gc
import sys
import weakref

import pytest

import deallocation as m


@pytest.fixture(autouse=True)
def nothing_left_alive():
    gc.collect()
    closers, keepers = m.live_closers(), m.live_keepers()
    yield
    gc.collect()
    assert m.live_closers() == closers, "every C++ closer was destroyed exactly once"
    assert m.live_keepers() == keepers, "every C++ keeper was destroyed exactly once"


class Closing(m.Closer):
    calls = 0

    def close(self):
        Closing.calls += 1


def test_an_override_looked_up_from_the_destructor_finds_none():
    # The destructor's close() finds no override (the owner is going away): the C++ default runs.
    before, calls = m.default_closes(), Closing.calls
    for _ in range(100):
        c = Closing()
        m.close_it(c)            # the override while the instance lives
        del c
    assert Closing.calls - calls == 100
    assert m.default_closes() - before == 100


def test_a_destructor_override_in_a_cycle_is_collected():
    before = m.default_closes()
    c = Closing()
    c.me = c
    del c
    gc.collect()
    assert m.default_closes() - before == 1


class Finalized(m.Closer):
    seen = []
    kept = []

    def __del__(self):
        Finalized.seen.append(self.value())   # the C++ object is still there
        if getattr(self, "resurrect", False):
            self.resurrect = False
            Finalized.kept.append(self)


def test_a_finalizer_sees_the_cxx_object_and_may_resurrect_it():
    del Finalized.seen[:]
    f = Finalized()
    del f
    assert Finalized.seen == [7]
    f = Finalized()
    f.resurrect = True
    del f
    assert Finalized.seen == [7, 7]
    revived = Finalized.kept.pop()
    assert revived.value() == 7            # resurrected by __del__: still whole
    del revived
    gc.collect()


def test_weak_reference_callbacks_run_after_the_cxx_objects_are_gone():
    seen = []
    c = Closing()
    ref = weakref.ref(c, lambda r: seen.append((r(), m.live_closers())))
    alive = m.live_closers()
    del c
    assert seen == [(None, alive - 1)]
    assert ref() is None


class Payload(object):
    pass


@pytest.mark.parametrize("keep", [False, True], ids=["touches", "keeps"])
def test_python_code_run_by_a_holder_destructor_may_touch_the_instance(keep):
    # The keeper's C++ destructor releases the payload; the payload's weak-reference callback
    # follows a weak reference to the keeper being deallocated. Taking and dropping a reference
    # must not deallocate it a second time; keeping one resurrects it without its C++ object.
    kept = []
    k = m.Keeper()
    to_keeper = weakref.ref(k)
    payload = Payload()

    def callback(_):
        target = to_keeper()
        if keep and target is not None:
            kept.append(target)

    hook = weakref.ref(payload, callback)
    k.keep(payload)
    del payload
    del k
    gc.collect()
    assert hook() is None
    if keep:
        assert len(kept) == 1, "the callback found the keeper alive and kept it"
        revived = kept.pop()
        with pytest.raises(TypeError):
            revived.keep(1)          # no C++ object any more: refused, not a crash
        del revived
        gc.collect()
    assert to_keeper() is None


def test_a_finalizer_that_closes_from_python():
    class Both(m.Closer):
        def close(self):
            pass

        def __del__(self):
            m.close_it(self)     # the override, from the finalizer

    before = m.default_closes()
    for _ in range(10):
        Both()
    gc.collect()
    assert m.default_closes() - before == 10   # the destructors' close() ran the C++ default


def test_a_long_chain_of_held_references_is_released_without_deep_recursion():
    # Each C++ object holds the next instance: releasing the head releases them all, one
    # deallocation inside the other, which must not exhaust the stack.
    head = m.Keeper()
    for _ in range(200000):
        link = m.Keeper()
        link.keep(head)
        head = link
    del link
    before = m.live_keepers()
    del head
    assert m.live_keepers() == before - 200001


class Noisy(object):
    released = 0

    def __del__(self):
        Noisy.released += 1


refs = []


def only_referenced_by_the_call(what):
    if what == "keeper":
        k = m.Keeper()
        k.keep(Noisy())
        return k
    p = m.Plain(1.5)
    if what == "attribute":
        p.tag = Noisy()
    elif what == "weak reference":
        refs.append(weakref.ref(p, lambda r: Noisy()))
    return p


@pytest.mark.parametrize("what", ["nothing", "attribute", "weak reference", "keeper"])
def test_an_error_pending_while_an_instance_dies_arrives_intact(what):
    # len() fails, and its argument dies while the error is on its way out: destroying it (with
    # or without code to run) must neither lose nor replace the error.
    released = Noisy.released
    with pytest.raises(TypeError, match="has no len") as caught:
        len(only_referenced_by_the_call(what))
    assert getattr(caught.value, "__context__", None) is None  # 2.7 chains nothing
    assert Noisy.released == released + (what != "nothing")
    del refs[:]


def test_deallocation_paths_leak_nothing(no_drift):
    no_drift(lambda: Closing(), m)          # the override lookup from the destructor

    class CallsBack(m.Closer):
        def __del__(self):
            self.value()                    # a finalizer that calls into C++

    no_drift(lambda: CallsBack(), m)

    def keeper_releasing_payload():
        k = m.Keeper()
        k.keep(Payload())

    no_drift(keeper_releasing_payload, m)
    no_drift(lambda: m.Plain(2.0), m)       # nothing held but a plain value


def test_an_override_called_through_the_class_is_the_python_method():
    c = Closing()
    calls = Closing.calls
    Closing.close(c)
    assert Closing.calls == calls + 1
    if sys.version_info[0] == 2:  # an unbound method: self must be a Closing
        with pytest.raises(TypeError):
            Closing.close(m.Closer())


@pytest.mark.skipif(sys.version_info[0] >= 3, reason="Python 3 collects cycles with __del__")
def test_a_finalizer_in_a_cycle_is_left_in_gc_garbage_whole():
    f = Finalized()
    f.me = f
    del f
    gc.collect()
    try:
        assert len(gc.garbage) == 1
        kept = gc.garbage[0]
        assert type(kept) is Finalized and kept.value() == 7
    finally:
        for kept in gc.garbage:
            kept.me = None
        del gc.garbage[:], kept
