"""Array results go through numpy.asarray when "numpy" imports. Here a stand-in module takes its
place, so that path is checked everywhere, reference drift included, whether or not NumPy is
installed (and built for the interpreter running the tests).
It decides for its whole process which array module results use, so it runs in a process of its
own (ctest runs every file alone; the valgrind run starts it separately)."""
# Python 3 only: its module, buffers, is not built for 2.7.
# needs: python3
# needs: own-process
import gc
import sys
import types

import pytest

calls = []


class Array(object):
    """What the stand-in asarray returns: a memoryview of the owner, and the owner it was given."""

    def __init__(self, owner):
        self.owner = owner
        self.view = memoryview(owner)


make = [Array]  # what asarray does; the library looks asarray up once


def asarray(owner):
    calls.append(type(owner).__name__)
    del calls[:-4]  # the last few calls are enough, and the list does not grow with them
    return make[0](owner)


standin = types.ModuleType("numpy")
standin.asarray = asarray
sys.modules["numpy"] = standin

import buffers as b  # noqa: E402


def test_results_are_made_by_the_array_modules_asarray():
    del calls[:]
    r = b.ramp(3)
    assert type(r) is Array and calls == ["array_memory"]
    assert r.view.format == "d" and r.view.tolist() == [0.0, 1.0, 2.0]
    assert b.static_view().view.readonly
    assert b.nothing() is None and calls == ["array_memory", "array_memory"]


def test_the_owner_outlives_the_result_through_its_views():
    freed = b.capsules_freed()
    view = b.capsule_view(2).view
    gc.collect()
    assert b.capsules_freed() == freed and view.tolist() == [0.0, 0.5]
    del view
    gc.collect()
    assert b.capsules_freed() == freed + 1


@pytest.mark.parametrize("name, fn", [
    ("ramp", lambda: b.ramp(3).view.tolist()),
    ("grid", lambda: b.grid(2, 2).view[1, 1]),
    ("capsule", lambda: b.capsule_view(2).view.tolist()),
    ("instance", lambda: b.matrix_values(b.Matrix(1, 1)).view.tolist()),
])
def test_no_reference_drift(no_drift, name, fn):
    no_drift(fn, b)


def test_asarray_errors_propagate(no_drift):
    def failing(owner):
        raise ValueError("no arrays today")

    make[0] = failing
    try:
        with pytest.raises(ValueError, match="no arrays today"):
            b.ramp(2)
        no_drift(lambda: b.capsule_view(2), b, expect=ValueError)
    finally:
        make[0] = Array
