"""The object layer on Python 3: "/" on objects floor-divides, slices through slice
objects, functions found through a class are the functions themselves, and functions bound into
a Python class from C++ are its methods."""
import pytest

import objects_across_versions as m


@pytest.mark.parametrize("a, b, expected", [(7, 2, 3), (7.0, 2.0, 3.0), (-7, 2, -4)])
def test_object_division_floor_divides(a, b, expected):
    assert m.divide(a, b) == expected and type(m.divide(a, b)) is type(expected)
    assert m.divide_in_place(a, b) == expected


def test_class_division_is_true_division_only():
    r = m.ratio(6.0)
    assert (r / m.ratio(4.0)).value == 1.5 and (12.0 / r).value == 2.0
    r /= 2.0
    assert r.value == 3.0
    assert not hasattr(m.ratio, "__div__")


class Recorder(object):
    def __init__(self):
        self.calls = []

    def __getitem__(self, key):
        self.calls.append(key)
        return "item"


def test_slices_go_through_slice_objects():
    r = Recorder()
    assert m.get_slice(r, 1, 2) == "item" and m.get_slice(r, None, None) == "item"
    assert r.calls == [slice(1, 2, None), slice(None, None, None)]
    items = [0, 1, 2, 3]
    m.set_slice(items, 1, 3, ["a"])
    m.del_slice(items, None, 1)
    assert items == ["a", 3] and m.tail((1, 2, 3)) == (2, 3)


def test_functions_through_the_class_are_the_functions():
    assert type(m.ratio.half).__name__ == "function"
    assert m.ratio.half(m.ratio(4.0)) == 2.0


def test_functions_bound_into_a_python_class_are_methods():
    class Plain(object):
        factor = 3

        def scaled(self, x):  # replaced by the C++ overloads, not chained with them
            return "python"

    m.bind_methods(Plain)
    o = Plain()
    assert (o.scaled(2), o.scaled("a"), Plain.scaled(o, 4), o + 1) == (6, "a!", 12, 4)
    f = Plain.__dict__["scaled"]
    assert Plain.scaled is f and f.__class__ is type(f)
    assert (f.__name__, f.__module__) == ("scaled", "Plain")
    assert o.__add__("x") is NotImplemented
    with pytest.raises(TypeError) as info:
        o.scaled(1.5)
    assert type(info.value).__name__ == "ArgumentError"
    assert str(info.value).count("scaled(") == 3
    assert not hasattr(m, "decode") and not hasattr(m, "sort_with")  # Python 2's members only
