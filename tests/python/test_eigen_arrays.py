"""Eigen matrices: NumPy arrays in and out by value (converted if needed), Eigen::Ref views
without copies where the layout allows, writable Refs and Maps that never copy, fixed and dynamic
sizes in both orders, and sparse matrices to and from scipy.sparse."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
# needs: numpy
import gc
import os

import pytest

if "vgpreload" in os.environ.get("LD_PRELOAD", ""):
    pytest.skip("NumPy's own exit allocations are reported under valgrind", allow_module_level=True)

try:
    import numpy as np
except ImportError:  # Debian's NumPy is built for Debian's 3.11 only
    np = None
try:
    import eigen_arrays as e
except ImportError:  # built only where Eigen 3 is found
    e = None
# Skipped test by test, so that a run of this file alone still reports its tests.
pytestmark = [pytest.mark.skipif(np is None, reason="NumPy is not installed for this Python"),
              pytest.mark.skipif(e is None, reason="Eigen 3 was not found when configuring")]

try:
    import scipy.sparse as sparse
except ImportError:
    sparse = None
needs_scipy = pytest.mark.skipif(sparse is None, reason="SciPy is not installed for this Python")


def address(a):
    return a.__array_interface__["data"][0]


def matrix():
    """[[0, 1, 2], [3, 4, 5]] in C order."""
    return np.arange(6.0).reshape(2, 3)


def call(name, *args):
    return getattr(e, name)(*args)


@pytest.mark.parametrize("fn", ["by_value", "by_const_reference"])
@pytest.mark.parametrize("make", [
    lambda: matrix().copy(),
    lambda: np.asfortranarray(matrix()),
    lambda: matrix().astype(np.int64),  # converted
    lambda: np.arange(12.0).reshape(2, 6)[:, ::2] * 0 + matrix(),  # strided
])
def test_matrices_by_value_are_copies(fn, make):
    a = make()
    where, rows, cols, total, corner = call(fn, a)
    assert (rows, cols, total, corner) == (2, 3, 15.0, 3.0) and where != address(a)


@pytest.mark.parametrize("fn, make, expected", [
    ("fixed", lambda: np.eye(3, dtype=np.float32), 3.0),
    ("vector_sum", lambda: np.arange(4.0), 6.0),
    ("vector_sum", lambda: np.arange(4.0).reshape(4, 1), 6.0),  # one column
    ("row_vector_last", lambda: np.array([1, 2, 9], np.int32), 9),
])
def test_fixed_sizes_and_vectors(fn, make, expected):
    assert call(fn, make()) == expected


@pytest.mark.parametrize("fn, make, message", [
    ("fixed", lambda: np.eye(4, dtype=np.float32), r"format 'f', shape \(3, 3\)"),
    ("vector_sum", lambda: np.zeros((2, 2)), r"format 'd', shape \(any,\)"),
    ("by_value", lambda: np.zeros(3), r"format 'd', shape \(any, any\)"),
    ("by_value", lambda: np.zeros((2, 2), np.complex128), r"format 'd'"),
    ("row_vector_last", lambda: np.zeros(4, np.int32), r"format 'i', shape \(3,\)"),
])
def test_refusals_name_the_expected_shape_and_dtype(fn, make, message):
    with pytest.raises(TypeError, match=message):
        call(fn, make())


@pytest.mark.parametrize("fn, make, copied", [
    ("const_ref", lambda: np.asfortranarray(matrix()), False),  # column-major: viewed
    ("const_ref", lambda: matrix().copy(), True),  # C order for a column-major Ref: copied
    ("const_ref_rows", lambda: matrix().copy(), False),
    ("const_ref_rows", lambda: np.arange(12.0).reshape(4, 3)[::2], False),  # outer stride only
    ("const_ref_rows", lambda: np.asfortranarray(matrix()), True),
    ("const_ref_rows", lambda: matrix().astype(np.float32), True),  # converted
    ("const_ref_vector", lambda: np.arange(3.0), False),
    ("const_ref_vector", lambda: np.arange(6.0)[::2], True),
])
def test_const_refs_view_when_the_layout_allows(fn, make, copied):
    a = make()
    where, rows, cols, total, corner = call(fn, a)
    assert (where != address(a)) == copied
    assert (rows, cols, total, corner) == (a.shape[0], a.shape[1] if a.ndim == 2 else 1,
                                           a.sum(), a[-1, 0] if a.ndim == 2 else a[-1])


def test_writable_refs_write_the_callers_array():
    a = np.asfortranarray(matrix())
    e.scale(a, 2.0)
    assert a.tolist() == [[0, 2, 4], [6, 8, 10]]
    rows = np.arange(12.0).reshape(3, 4).T  # column-major view of a C array
    e.scale(rows, -1.0)
    assert rows.sum() == -66.0
    v = np.ones(3, np.float32)
    e.scale_vector(v, 4.0)
    assert v.tolist() == [4.0, 4.0, 4.0]


@pytest.mark.parametrize("fn, make", [
    ("scale", lambda: matrix().copy()),  # C order for a column-major Ref: a copy would lose the writes
    ("scale", lambda: matrix().astype(np.float32)),  # conversion would lose the writes too
    ("scale", lambda: np.asfortranarray(matrix()).copy()[::-1] * 0 + np.asfortranarray(matrix())[:, ::-1]),
    ("scale_vector", lambda: np.ones(6, np.float32)[::2]),
])
def test_writable_refs_never_copy(fn, make):
    value = make()
    value.flags.writeable = True
    with pytest.raises(TypeError, match=r"writable, contiguous along the inner axis"):
        call(fn, value, 2.0)


def test_writable_refs_refuse_read_only_arrays():
    a = np.asfortranarray(matrix())
    a.flags.writeable = False
    with pytest.raises(TypeError):
        e.scale(a, 2.0)


def test_maps_need_contiguous_memory_in_their_order():
    a = matrix().copy()
    where = e.map_rows(a)[0]
    assert where == address(a) and a[0, 0] == -1
    with pytest.raises(TypeError, match="contiguous in its order"):
        e.map_rows(np.asfortranarray(matrix()))
    with pytest.raises(TypeError, match="contiguous in its order"):
        e.map_const(np.arange(12.0).reshape(4, 3)[::2].T)
    f = np.asfortranarray(matrix())
    assert e.map_const(f)[0] == address(f)


@pytest.mark.parametrize("make, expected, f_order", [
    (lambda: e.identity(2), [[1.0, 0.0], [0.0, 1.0]], True),
    (lambda: e.counting(2, 3), [[0, 1, 2], [3, 4, 5]], False),
    (lambda: e.counting_columns(2, 3), [[0, 1, 2], [3, 4, 5]], True),
    (lambda: e.fixed_vector(), [1.0, 2.0, 3.0], True),
    (lambda: e.twice(matrix()), [[0, 2, 4], [6, 8, 10]], True),
])
def test_results_are_numpy_arrays(make, expected, f_order):
    r = make()
    assert isinstance(r, np.ndarray) and r.tolist() == expected and r.flags.writeable
    assert r.flags.f_contiguous == f_order or r.ndim == 1


def test_results_outlive_everything_but_themselves():
    r = e.counting(3, 3)
    view = r[1:]
    del r
    gc.collect()
    assert view.tolist() == [[3, 4, 5], [6, 7, 8]]


@needs_scipy
def test_sparse_results_are_scipy_matrices():
    m = e.sparse_identity(3)
    assert sparse.isspmatrix_csc(m) and m.toarray().tolist() == np.diag([1.0, 2.0, 3.0]).tolist()
    r = e.sparse_rows()
    assert sparse.isspmatrix_csr(r) and r.dtype == np.float32
    assert r.toarray().tolist() == [[0, 0, 5], [7, 0, 0]]


@needs_scipy
@pytest.mark.parametrize("make", [
    lambda: sparse.csc_matrix(np.array([[1.0, 0, 2], [0, 3, 0]])),
    lambda: sparse.csr_matrix(np.array([[1.0, 0, 2], [0, 3, 0]])),
    lambda: sparse.coo_matrix(np.array([[1, 0, 2], [0, 3, 0]], np.int64)),  # converted
])
def test_sparse_parameters_take_scipy_matrices(make):
    assert e.sparse_total(make()) == (3, 6.0, 2, 3)
    twice = e.sparse_twice(make())
    assert twice.toarray().tolist() == [[2, 0, 4], [0, 6, 0]]


@needs_scipy
def test_sparse_parameters_refuse_other_objects():
    with pytest.raises(TypeError):
        e.sparse_total(np.zeros((2, 2)))
