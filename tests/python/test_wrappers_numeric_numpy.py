"""numeric::array over NumPy: after selecting ("numpy", "ndarray"), arrays come from numpy.array
and the forwarded methods give NumPy's results."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
# needs: numpy
import os
import sys
import warnings

import pytest

# Under valgrind, importing NumPy alone (with pytest) reports objects that NumPy and the
# interpreter leave behind at exit, with no frame of ours. The selection and forwarding code is
# covered there by the stand-in tests of test_wrappers_numeric.py; NumPy itself is left out.
if "vgpreload" in os.environ.get("LD_PRELOAD", ""):
    pytest.skip("NumPy's own exit allocations are reported under valgrind", allow_module_level=True)

try:
    import numpy as np
except ImportError:  # Debian's NumPy is built for Debian's 3.11 only
    np = None
# Skipped test by test, so that a run of this file alone still reports its tests.
pytestmark = pytest.mark.skipif(np is None, reason="NumPy is not installed for this Python")

import wrappers_numeric as w

run = w.run


@pytest.fixture
def numpy_arrays():
    run("select", "numpy", "ndarray")
    yield
    run("select", None, None)


def test_numpy_is_selected_and_builds_through_numpy_array(numpy_arrays):
    assert run("module_name") == "numpy"
    assert run("pytype") is np.ndarray
    made = run("make", [1, 2, 3])
    assert type(made) is np.ndarray and made.tolist() == [1, 2, 3]
    assert run("make", [1, 2], "f").dtype == np.float32
    assert run("make_from_cpp").dtype == np.float32


@pytest.mark.parametrize(
    "op, args, expected",
    [
        ("copy", (), lambda a: a.copy()),
        ("astype", ("f",), lambda a: a.astype("f")),
        ("argmax", (-1,), lambda a: a.argmax(-1)),
        ("argmin", (0,), lambda a: a.argmin(0)),
        ("argsort", (-1,), lambda a: a.argsort(-1)),
        ("diagonal", (0, 0, 1), lambda a: a.diagonal(0, 0, 1)),
        ("trace", (0, 0, 1), lambda a: a.trace(0, 0, 1)),
        ("nonzero", (), lambda a: a.nonzero()),
        ("repeat", (2, 0), lambda a: a.repeat(2, 0)),
        ("take", ([0, 1], 1), lambda a: a.take([0, 1], 1)),
        ("view", (), lambda a: a.view()),
    ],
)
def test_numpy_methods_give_numpys_results(numpy_arrays, op, args, expected):
    a = np.array([[3, 0, 2], [1, 5, 4]])
    got = run(op, run("param", a), *args)
    want = expected(a)
    if isinstance(want, tuple):
        assert len(got) == len(want) and all(np.array_equal(g, x) for g, x in zip(got, want))
    else:
        assert type(got) is type(want) and np.array_equal(got, want)
        assert getattr(got, "dtype", None) == getattr(want, "dtype", None)


def test_numpy_mutating_methods(numpy_arrays, tmp_path):
    a = np.array([3, 1, 2])
    run("sort", a)
    assert a.tolist() == [1, 2, 3]
    run("put", a, [0], [9])
    assert a.tolist() == [9, 2, 3]
    b = np.array([1, 2, 3, 4])
    run("resize", b, (2, 2))
    assert b.shape == (2, 2)
    for op, args in [("byteswap", ()), ("ravel", ()), ("swapaxes", (0, 1)), ("transpose", ()),
                     ("transpose", ((1, 0),))]:
        assert run(op, b, *args) is None  # the new array NumPy returns is discarded
    assert b.tolist() == [[1, 2], [3, 4]]
    target = tmp_path / "a.bin"
    run("tofile", np.array([1, 2], dtype=np.int8), str(target))
    assert target.read_bytes() == b"\x01\x02"


def test_numpy_tostring_goes_through_str(numpy_arrays):
    a = np.array([1, 2], dtype=np.int8)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        if not hasattr(a, "tostring"):
            pytest.skip("this NumPy has no tostring")
        assert run("tostring", a) == str(b"\x01\x02")


@pytest.mark.parametrize(
    "op, args",
    [("info", ()), ("is_c_array", ()), ("isbyteswapped", ()), ("new", ("d",)), ("type", ()),
     ("typecode", ()), ("factory", ([1], "i", 1, 0, None, None)), ("getflat", ()), ("getrank", ()),
     ("getshape", ()), ("isaligned", ()), ("iscontiguous", ()), ("nelements", ()),
     ("setflat", ([1],)), ("setshape", ((1,),))],
)
def test_methods_numpy_lacks_raise_attribute_error(numpy_arrays, op, args):
    with pytest.raises(AttributeError):
        run(op, np.zeros(3), *args)


def test_numpy_itemsize_is_not_callable(numpy_arrays):
    # NumPy's itemsize is a plain integer attribute.
    with pytest.raises(TypeError, match="not callable"):
        run("itemsize", np.zeros(3))


class NotAnArray(object):
    pass


@pytest.mark.parametrize(
    "x, type_name",
    [([1, 2], "list"), ((1,), "tuple"), (3, "int"), (None, "NoneType"), ("abc", "str"),
     (NotAnArray(), "NotAnArray")] + ([(np.int64(3), "numpy.int64")] if np is not None else []),
)
def test_array_parameters_accept_only_arrays(numpy_arrays, x, type_name):
    assert run("check", x) is False
    with pytest.raises(TypeError) as info:
        run("param", x)
    assert str(info.value) == (
        f"Expecting an object of type numpy.ndarray; got an object of type {type_name} instead")


def test_array_parameters_accept_arrays_and_subclasses(numpy_arrays):
    a = np.arange(3)
    m = np.ma.masked_array([1, 2])
    before = sys.getrefcount(a)
    assert run("param", a) is a
    assert run("param", m) is m
    assert run("adopt", a) is a
    assert sys.getrefcount(a) == before
    assert run("check", a) is True and run("check", m) is True
    assert run("param_pytype") is np.ndarray


def test_methods_on_non_arrays_raise(numpy_arrays):
    # The wrapper adopts without checking; the attribute calls then fail cleanly.
    with pytest.raises(AttributeError):
        run("copy", 42)
    with pytest.raises(AttributeError):
        run("argmax", [1, 2], 0)
    with pytest.raises(ValueError):
        run("take", np.arange(3), "not indices", 0)


def test_numpy_arrays_as_parameters_of_bound_functions():
    import wrappers_def as d

    d.select_arrays("numpy", "ndarray")
    try:
        assert d.array_sum(np.arange(4)) == 6
        copied = d.array_copy(np.arange(3))
        assert type(copied) is np.ndarray and copied.tolist() == [0, 1, 2]
        assert d.make_array([[1, 2]]).shape == (1, 2)
        assert d.extract_array_check(np.zeros(1)) is True
        with pytest.raises(Exception, match="did not match C\\+\\+ signature") as info:
            d.array_sum([1, 2])
        assert type(info.value).__name__ == "ArgumentError"
        assert "(numpy.ndarray)" in d.array_sum.__doc__ or "ndarray" in d.array_sum.__doc__
    finally:
        d.select_arrays("", "")
