"""Lifetime links of call policies: the patient lives exactly as long as its nurse."""
import gc
import sys
import weakref

import pytest

import callsupport_policies as m


class Obj(object):
    """Supports weak references, so it can be a nurse."""

    def __init__(self, *args):
        self.args = args


def alive(ref):
    gc.collect()
    return ref() is not None


@pytest.mark.parametrize("call", ["hold", "hold_after"])
def test_argument_kept_alive_by_argument(call):
    nurse, patient, log = Obj(), Obj(), []
    before = sys.getrefcount(patient)
    watch = weakref.ref(patient)
    if call == "hold":
        m.hold(nurse, patient, log)
    else:
        m.hold_after(patient, nurse, log)
    assert log == ["ran"]
    assert sys.getrefcount(patient) == before + 1
    del patient
    assert alive(watch)
    del nurse
    assert not alive(watch)


def test_result_keeps_argument_alive():
    patient = Obj()
    before = sys.getrefcount(patient)
    result = m.made_from(Obj, patient)
    assert type(result) is Obj
    assert sys.getrefcount(patient) == before + 1
    del result
    assert sys.getrefcount(patient) == before


def test_argument_keeps_result_alive():
    nurse = Obj()
    watch = weakref.ref(m.kept_by(Obj, nurse))
    assert alive(watch), "the unreferenced result lives on with its nurse"
    del nurse
    assert not alive(watch)


def test_composed_links_form_a_chain():
    # both(factory, a): the result keeps a alive, and a keeps factory alive.
    a = Obj()

    def factory(x):
        return Obj(x)

    watch_factory, watch_a = weakref.ref(factory), weakref.ref(a)
    result = m.both(factory, a)
    assert result.args == (a,)
    del factory, a
    assert alive(watch_a) and alive(watch_factory)
    del result
    assert not alive(watch_a) and not alive(watch_factory)


@pytest.mark.parametrize("nurse", [1, "text", u"text", b"bytes", (1, 2), [1], {}] + (
    [long(1)] if sys.version_info[0] == 2 else []))  # noqa: F821 (2.7's long)
def test_nurse_without_weak_references_before_the_call(nurse):
    patient, log = Obj(), []
    before = sys.getrefcount(patient)
    with pytest.raises(TypeError, match="weak reference"):
        m.hold(nurse, patient, log)
    assert log == [], "the body does not run when the link cannot be made"
    assert sys.getrefcount(patient) == before


def test_nurse_without_weak_references_after_the_call_releases_the_result():
    made = []

    def factory():
        o = Obj()
        made.append(weakref.ref(o))
        return o

    patient = Obj()
    before = sys.getrefcount(patient)
    with pytest.raises(TypeError, match="weak reference"):
        m.kept_by(factory, 5)
    assert len(made) == 1 and not alive(made[0]), "the result is released"
    with pytest.raises(TypeError, match="weak reference"):
        m.made_from(lambda: 7, patient)  # an int result cannot be a nurse
    assert sys.getrefcount(patient) == before


def test_link_made_before_a_raising_body_stays():
    nurse, patient = Obj(), Obj()
    watch = weakref.ref(patient)
    with pytest.raises(ValueError, match="body raised"):
        m.hold_then_raise(nurse, patient)
    del patient
    assert alive(watch)
    del nurse
    assert not alive(watch)
