"""The buffer protocol with NumPy: numpy.asarray sees exported C++ memory without a copy, array
parameters take NumPy arrays by dtype, shape and layout, and array results are NumPy arrays over
C++ memory."""
# Python 3 only: its module, buffers, is not built for 2.7.
# needs: python3
# needs: numpy
import gc
import os
import re
import sysconfig

import pytest

# Under valgrind, importing NumPy reports objects NumPy and the interpreter leave behind at exit,
# with no frame of ours; test_buffers.py covers the same code without NumPy.
if "vgpreload" in os.environ.get("LD_PRELOAD", ""):
    pytest.skip("NumPy's own exit allocations are reported under valgrind", allow_module_level=True)

try:
    import numpy as np
except ImportError:  # Debian's NumPy is built for Debian's 3.11 only
    np = None
# Skipped test by test, so that a run of this file alone still reports its tests.
pytestmark = pytest.mark.skipif(np is None, reason="NumPy is not installed for this Python")

import buffers as b  # noqa: E402


def test_asarray_shares_the_cpp_memory_both_ways():
    m = b.Matrix(2, 3)
    a = np.asarray(m)
    assert a.dtype == np.float64 and a.shape == (2, 3) and a.flags.writeable
    a[1, 2] = 4.5
    assert m.get(1, 2) == 4.5
    m.set(0, 0, -1.0)
    assert a[0, 0] == -1.0
    before = b.live_matrices()
    del m
    gc.collect()
    assert b.live_matrices() == before and a[1, 2] == 4.5  # the array keeps the instance alive
    del a
    gc.collect()
    assert b.live_matrices() == before - 1


def test_read_only_export_is_a_read_only_array():
    a = np.asarray(b.Blob())
    assert a.dtype == np.uint8 and not a.flags.writeable and a.tolist() == [1, 2, 3, 4, 5]
    with pytest.raises(ValueError, match="read-only"):
        a[0] = 1


def test_strided_export_keeps_its_strides():
    a = np.asarray(b.Strided())
    assert a.strides == (12,) and a.tolist() == [0, 3, 6]


@pytest.mark.parametrize("array, kind", [
    (lambda: np.zeros(3), "double"),
    (lambda: np.zeros(3, np.float32), "float"),
    (lambda: np.zeros(3, np.int32), "int32"),
    (lambda: np.zeros((2, 2), np.float32), "float"),
])
def test_overloads_pick_by_dtype(array, kind):
    assert b.kind(array()) == kind


def test_parameters_write_through_and_read_any_layout():
    x = np.arange(4.0)
    b.twice(x)
    assert x.tolist() == [0.0, 2.0, 4.0, 6.0]
    y = np.arange(6.0)
    b.twice(y[::2])  # a strided view of the same memory
    assert y.tolist() == [0.0, 1.0, 4.0, 3.0, 8.0, 5.0]
    assert b.total(np.arange(12.0).reshape(3, 4).T) == 66.0
    assert b.layout(np.zeros((3, 4), np.float32)[:, ::2]) == (2, (3, 2), (4, 2), 6)
    assert b.int64_sum(np.arange(5)) == 10
    assert b.complex_abs_sum(np.array([3 + 4j, 1j])) == 6.0


def test_contiguity_and_fixed_shapes():
    c = np.zeros((2, 3))
    assert b.c_order_size(c) == 6 and b.f_order_size(np.asfortranarray(c)) == 6
    assert b.corner(np.arange(12.0).reshape(3, 4)) == 11.0


REFUSALS = [
    ("kind", lambda: np.zeros(2, np.int16), r"numpy\.ndarray\[format 'h', shape \(2,\)\]"),
    ("total", lambda: np.zeros(2, np.float32), r"numpy\.ndarray\[format 'f', shape \(2,\)\]"),
    ("twice", lambda: np.zeros((2, 2)), r"numpy\.ndarray\[format 'd', shape \(2, 2\), C-contiguous\]"),
    ("c_order_size", lambda: np.zeros((3, 4))[:, ::2],
     r"numpy\.ndarray\[format 'd', shape \(3, 2\), strided\]"),
    ("c_order_size", lambda: np.asfortranarray(np.zeros((2, 3))),
     r"numpy\.ndarray\[format 'd', shape \(2, 3\), Fortran-contiguous\]"),
    ("f_order_size", lambda: np.zeros((2, 3)),
     r"numpy\.ndarray\[format 'd', shape \(2, 3\), C-contiguous\]"),
    ("corner", lambda: np.zeros((4, 3)), r"shape \(4, 3\)"),
    ("twice", lambda: np.broadcast_to(np.zeros(1), (3,)),
     r"numpy\.ndarray\[format 'd', shape \(3,\), strided, read-only\]"),
    ("total", lambda: np.array(["a"]), r"numpy\.ndarray\[format '1w', shape \(1,\)\]"),
    ("total", lambda: np.zeros(2, dtype=">f8"), r"numpy\.ndarray\[format '>d', shape \(2,\)\]"),
]


@pytest.mark.parametrize("name, argument, given", REFUSALS)
def test_refusals_name_what_was_given(name, argument, given):
    with pytest.raises(TypeError) as caught:
        getattr(b, name)(argument())
    assert type(caught.value).__name__ == "ArgumentError"
    assert re.search(given, str(caught.value)), str(caught.value)


def test_results_are_numpy_arrays_over_cpp_memory():
    r = b.ramp(5)
    assert type(r) is np.ndarray and r.dtype == np.float64 and r.tolist() == [0, 1, 2, 3, 4]
    assert r.flags.writeable and not r.flags.owndata
    g = b.grid(2, 3)
    assert g.dtype == np.intc and g.shape == (2, 3) and g[1, 2] == 5
    s = b.static_view()
    assert not s.flags.writeable and s.tolist() == [1.5, 2.5, 3.5, 4.5]


def test_result_owners_live_as_long_as_any_view():
    freed = b.capsules_freed()
    a = b.capsule_view(4)
    part = a[2:]
    del a
    gc.collect()
    assert b.capsules_freed() == freed and part.tolist() == [1.0, 1.5]
    del part
    gc.collect()
    assert b.capsules_freed() == freed + 1

    before = b.live_matrices()
    m = b.Matrix(2, 2)
    values = b.matrix_values(m)
    values[0, 1] = 9.0
    assert m.get(0, 1) == 9.0
    del m
    gc.collect()
    assert b.live_matrices() == before + 1 and values[0, 1] == 9.0
    del values
    gc.collect()
    assert b.live_matrices() == before


def test_an_argument_returned_views_the_same_memory():
    x = np.arange(3.0)
    out = b.same(x)
    x[0] = 7.0
    assert out[0] == 7.0 and not out.flags.writeable


DRIFT_CASES = [
    ("asarray", lambda: np.asarray(b.Matrix(2, 2)).sum()),
    ("take", lambda: b.total(np.arange(3.0))),
    ("take transposed", lambda: b.total(np.ones((2, 3)).T)),
    ("overloads", lambda: b.kind(np.zeros(2, np.int32))),
    ("ramp", lambda: b.ramp(4)[1:].sum()),
    ("grid", lambda: b.grid(2, 2).T.copy()),
    ("capsule", lambda: b.capsule_view(3)[::2].tolist()),
    ("instance", lambda: b.matrix_values(b.Matrix(1, 2)).tolist()),
    ("same", lambda: b.same(np.zeros(2))),
]
DRIFT_ERRORS = [
    ("wrong dtype", lambda: b.kind(np.zeros(2, np.int16))),
    ("read-only", lambda: b.twice(np.broadcast_to(np.zeros(1), (3,)))),
    ("non-contiguous", lambda: b.c_order_size(np.zeros((3, 4))[:, ::2])),
]


# Debian ships NumPy's extension modules for the release interpreter only; loaded into the debug
# interpreter they miscount references themselves (np.arange alone "leaks" 9 a call), so drift
# through NumPy can only be measured with a NumPy built for it. test_buffers.py measures the same
# paths of ours without NumPy.
numpy_counts_references = pytest.mark.skipif(
    np is None or not np.core._multiarray_umath.__file__.endswith(sysconfig.get_config_var("EXT_SUFFIX")),
    reason="NumPy is built for the release interpreter: its reference counts are not comparable")


@numpy_counts_references
@pytest.mark.parametrize("name, fn", DRIFT_CASES, ids=[c[0] for c in DRIFT_CASES])
def test_no_reference_drift(no_drift, name, fn):
    no_drift(fn, b)


@numpy_counts_references
@pytest.mark.parametrize("name, fn", DRIFT_ERRORS, ids=[c[0] for c in DRIFT_ERRORS])
def test_no_reference_drift_on_refusals(no_drift, name, fn):
    no_drift(fn, b, expect=TypeError)
