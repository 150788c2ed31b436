"""Factory constructors: init(factory) with T, T*, unique_ptr and shared_ptr results."""
import gc
import sys

import pytest

import factories as f

# 2.7's long takes an int parameter as its int does.
LONG = int if sys.version_info[0] >= 3 else long  # noqa: F821


@pytest.mark.parametrize("args,kwargs,expected", [
    ((3,), {}, (3, 0.0, "value")),
    ((), {"n": 4}, (4, 0.0, "value")),
    (("abcd",), {}, (4, 2.0, "unique")),
    ((3, "identity"), {}, (3, 1.0, "pointer")),
    ((2.5, 2), {}, (2, 2.5, "shared")),
    ((), {"fill": 1.25, "n": 5}, (5, 1.25, "shared")),
    ((2, 5.0), {}, (2, 5.0, "value")),
    ((2, 5), {}, (2, 5.0, "value")),
    ((LONG(3),), {}, (3, 0.0, "value")),
    ((), {"fill": 1.25, "n": LONG(5)}, (5, 1.25, "shared")),
])
def test_each_factory_builds_the_instance(args, kwargs, expected):
    m = f.Matrix(*args, **kwargs)
    assert (m.size, m.fill, m.origin) == expected
    assert type(m.origin) is str
    del m
    gc.collect()
    assert f.live() == 0


def test_python_subclass_calls_the_factory_through_super_and_the_class():
    class Sub(f.Matrix):
        def __init__(self, n):
            super(Sub, self).__init__(n)
            self.extra = "python"

    class Direct(f.Matrix):
        def __init__(self, text):
            f.Matrix.__init__(self, text)  # through the class, as much 2.7 code does

    s = Sub(5)
    assert (type(s), s.size, s.origin, s.extra) == (Sub, 5, "value", "python")
    assert isinstance(s, f.Matrix)
    d = Direct("xyz")
    assert (d.size, d.origin) == (3, "unique")
    del s, d
    gc.collect()
    assert f.live() == 0


def test_unique_ptr_result_becomes_the_shared_ptr_holder():
    assert f.Shared(7).value == 7


def test_refusals():
    with pytest.raises(TypeError, match="did not match"):
        f.Matrix([1])
    init = f.Matrix.__init__
    if sys.version_info[0] == 2:
        # No std::string from unicode in 2.7: no factory matches.
        with pytest.raises(TypeError, match="did not match"):
            f.Matrix(u"abcd")
        # 2.7's unbound method refuses another self itself; its function refuses it too.
        assert init.im_class is f.Matrix
        with pytest.raises(TypeError, match="must be called with Matrix instance"):
            init(object(), 3)
        init = init.im_func
    with pytest.raises(TypeError, match="needs an instance of it as self"):
        init(object(), 3)


def test_docstring_shows_every_constructor():
    doc = f.Matrix.__init__.__doc__
    assert type(doc) is str
    assert "(int)n)" in doc and "From text." in doc and "(float)fill, (int)n)" in doc


def test_no_drift(no_drift):
    no_drift(lambda: f.Matrix(3), f)
    no_drift(lambda: f.Matrix("ab"), f)
    no_drift(lambda: f.Matrix(2.0, 1), f)
    no_drift(lambda: f.Matrix(3, "x"), f)
