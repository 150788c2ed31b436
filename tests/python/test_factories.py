"""Factory constructors: init(factory) with T, T*, unique_ptr and shared_ptr results."""
# Its 2.7 run is still the 2.7 version of the family, tests/python2/test_factories.py.
# needs: python3
import gc

import pytest

import factories as f


@pytest.mark.parametrize("args,kwargs,expected", [
    ((3,), {}, (3, 0.0, "value")),
    ((), {"n": 4}, (4, 0.0, "value")),
    (("abcd",), {}, (4, 2.0, "unique")),
    ((3, "identity"), {}, (3, 1.0, "pointer")),
    ((2.5, 2), {}, (2, 2.5, "shared")),
    ((), {"fill": 1.25, "n": 5}, (5, 1.25, "shared")),
    ((2, 5.0), {}, (2, 5.0, "value")),
])
def test_each_factory_builds_the_instance(args, kwargs, expected):
    m = f.Matrix(*args, **kwargs)
    assert (m.size, m.fill, m.origin) == expected
    del m
    gc.collect()
    assert f.live() == 0


def test_python_subclass_calls_the_factory_through_super():
    class Sub(f.Matrix):
        def __init__(self, n):
            super().__init__(n)
            self.extra = "python"

    s = Sub(5)
    assert (type(s), s.size, s.origin, s.extra) == (Sub, 5, "value", "python")
    assert isinstance(s, f.Matrix)
    del s
    gc.collect()
    assert f.live() == 0


def test_unique_ptr_result_becomes_the_shared_ptr_holder():
    assert f.Shared(7).value == 7


def test_refusals():
    with pytest.raises(TypeError, match="did not match"):
        f.Matrix([1])
    with pytest.raises(TypeError, match="needs an instance of it as self"):
        f.Matrix.__init__(object(), 3)


def test_docstring_shows_every_constructor():
    doc = f.Matrix.__init__.__doc__
    assert "(int)n)" in doc and "From text." in doc and "(float)fill, (int)n)" in doc


def test_no_drift(no_drift):
    no_drift(lambda: f.Matrix(3), f)
    no_drift(lambda: f.Matrix("ab"), f)
    no_drift(lambda: f.Matrix(2.0, 1), f)
    no_drift(lambda: f.Matrix(3, "x"), f)
