"""Virtual functions overridden from Python, results referring into their owner, and Python
iteration over C++ containers, through a real extension module."""
import gc
import sys
import weakref

import pytest

import callsupport_classes as m


class PyShape(m.Shape):
    def area(self):
        return 4.0

    def name(self):
        return "py " + super(PyShape, self).name()  # reaches the C++ default, not this override again


# ---------------------------------------------------------------------------------------------
# overrides


def test_python_override_called_from_cpp():
    s = PyShape()
    assert m.area_of(s) == 4.0
    assert m.describe(s) == "py shape:4"
    assert s.describe() == "py shape:4"


def test_override_called_through_a_pointer_kept_by_another_cpp_object():
    canvas, s = m.Canvas(), PyShape()
    watch = weakref.ref(s)
    canvas.set(s)
    del s
    gc.collect()
    assert watch() is not None, "the canvas keeps its shape alive"
    assert canvas.area() == 4.0
    assert canvas.describe() == "py shape:4"
    assert canvas.get() is watch(), "the shape comes back as the same Python object"
    del canvas
    gc.collect()
    assert watch() is None


def test_without_override_the_cpp_default_runs_and_pure_virtuals_raise():
    s = m.Shape()
    assert s.name() == "shape" and s.scaled(3) == 3
    for call in (s.area, lambda: m.area_of(s), s.describe):
        with pytest.raises(RuntimeError, match="^Pure virtual function called$"):
            call()


def test_partial_override_keeps_the_other_defaults():
    class OnlyArea(m.Shape):
        def area(self):
            return 2.0

    s = OnlyArea()
    assert m.describe(s) == "shape:2"
    c = m.Canvas()
    c.set(s)
    assert c.scaled(5) == 5


def test_callable_instance_attribute_counts_as_override():
    s = m.Shape()
    s.area = lambda: 7.0
    s.scaled = lambda factor: factor * 100
    assert m.area_of(s) == 7.0
    c = m.Canvas()
    c.set(s)
    assert c.scaled(2) == 200
    del s.scaled
    assert c.scaled(2) == 2


def _override_on_instance(obj, cls):
    obj.name = lambda: "instance"


def _override_on_subclass(obj, cls):
    cls.name = lambda self: "subclass"


def _function_on_wrapped_class(obj, cls):
    m.Shape.name = lambda self: "wrapped class"  # the class's own: still no override


def _new_class_of_instance(obj, cls):
    class Late(cls):
        def name(self):
            return "subclass"

    obj.__class__ = Late


@pytest.mark.parametrize("change, expected", [
    (_override_on_instance, "instance"),
    (_override_on_subclass, "subclass"),
    (_function_on_wrapped_class, "shape"),
    (_new_class_of_instance, "subclass"),
])
def test_overrides_that_appear_after_calls_without_one_count(change, expected):
    class Plain(m.Shape):
        pass

    obj = Plain()
    wrapped_name = m.Shape.__dict__["name"]
    try:
        for _ in range(3):  # decided more than once without an override
            assert m.describe_name(obj) == "shape"
        change(obj, Plain)
        assert m.describe_name(obj) == expected
    finally:
        m.Shape.name = wrapped_name

    class Fresh(m.Shape):
        pass

    assert m.describe_name(Fresh()) == "shape"


def test_cpp_object_exposed_through_the_same_class():
    sq = m.the_square()
    assert isinstance(sq, m.Shape)
    assert sq.name() == "square" and m.area_of(sq) == 9.0 and sq.area() == 9.0
    c = m.Canvas()
    c.set(sq)
    assert c.describe() == "square:9"
    assert c.get().name() == "square"


class RaisingArea(m.Shape):
    def area(self):
        raise ValueError("area failed")


class NameNotText(m.Shape):
    def area(self):
        return 1.0

    def name(self):
        return 42


class AreaNotNumber(m.Shape):
    def area(self):
        return "big"


class ScaledWrongArity(m.Shape):
    def area(self):
        return 1.0

    def scaled(self):
        return 1


@pytest.mark.parametrize(
    "cls, call, error, text",
    [
        (RaisingArea, lambda s, c: m.area_of(s), ValueError, "area failed"),
        (RaisingArea, lambda s, c: c.area(), ValueError, "area failed"),
        (NameNotText, lambda s, c: s.describe(), TypeError, "int"),
        (NameNotText, lambda s, c: c.describe(), TypeError, "int"),
        (AreaNotNumber, lambda s, c: m.area_of(s), TypeError, "str"),
        (ScaledWrongArity, lambda s, c: c.scaled(3), TypeError,
         "takes exactly 1 argument" if sys.version_info[0] == 2 else "positional argument"),
    ],
)
def test_overrides_that_raise_or_return_the_wrong_type(cls, call, error, text):
    s, c = cls(), m.Canvas()
    c.set(s)
    before = sys.getrefcount(s)
    for _ in range(3):
        with pytest.raises(error, match=text):
            call(s, c)
    assert sys.getrefcount(s) == before
    assert c.get() is s


def test_wrong_argument_types_are_argument_errors():
    with pytest.raises(TypeError):
        m.area_of(5)
    with pytest.raises(TypeError):
        m.Canvas().set("not a shape")
    with pytest.raises(RuntimeError, match="the canvas is empty"):
        m.Canvas().area()


def test_method_inherited_from_a_wrapped_base_is_not_an_override():
    d = m.Dog()
    assert m.sound_of(d) == "..." and m.legs_of(d) == 4 and d.sound() == "..."

    class Loud(m.Dog):
        def sound(self):
            return "woof"

    assert m.sound_of(Loud()) == "woof" and m.legs_of(Loud()) == 4


def test_cpp_walks_a_python_iterable_of_shapes():
    class Tri(m.Shape):
        def area(self):
            return 0.5

    assert m.total_area([PyShape(), Tri(), m.the_square()]) == 13.5
    assert m.total_area(s for s in [Tri(), Tri()]) == 1.0
    assert m.total_area([]) == 0
    shapes = [Tri(), "not a shape"]
    before = [sys.getrefcount(o) for o in shapes]
    with pytest.raises(TypeError, match="str"):
        m.total_area(shapes)
    with pytest.raises(RuntimeError, match="Pure virtual"):
        m.total_area([m.Shape()])
    with pytest.raises(TypeError, match="'int' object is not iterable"):
        m.total_area(3)
    assert [sys.getrefcount(o) for o in shapes] == before


# ---------------------------------------------------------------------------------------------
# iterators


def filled_bag(n):
    b = m.Bag()
    for i in range(n):
        b.add(i)
    return b


def test_iteration_protocol():
    b = filled_bag(3)
    it = iter(b)
    assert iter(it) is it
    # The iterator answers to this Python's protocol: next on 2.7, __next__ on Python 3.
    assert getattr(it, "next" if sys.version_info[0] == 2 else "__next__")() == 0
    assert list(it) == [1, 2]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)
    assert list(b) == [0, 1, 2], "each __iter__ starts afresh"
    assert list(b.values()) == [0, 1, 2]
    assert list(m.Bag()) == []


def test_iterator_keeps_its_container_alive():
    gc.collect()
    live = m.live_bags()
    b = filled_bag(4)
    it = iter(b)
    assert next(it) == 0
    del b
    gc.collect()
    assert m.live_bags() == live + 1, "the iterator keeps the bag alive"
    assert list(it) == [1, 2, 3]
    del it
    gc.collect()
    assert m.live_bags() == live


def test_iteration_leaves_reference_counts_alone():
    b = filled_bag(5)
    before = sys.getrefcount(b)
    for _ in range(3):
        assert sum(b) == 10
        assert sorted(b.values()) == [0, 1, 2, 3, 4]
    assert sys.getrefcount(b) == before


def test_items_referring_into_the_container_keep_it_alive():
    gc.collect()
    live = m.live_shelves()
    shelf = m.Shelf(3)
    items = list(shelf)
    assert list(i.value for i in items) == [0, 10, 20]  # no loop variable left behind on 2.7
    items[1].value = 11
    assert shelf.at(1).value == 11, "the items are the container's own"
    copies = list(shelf.copies())
    copies[0].value = 99
    assert shelf.at(0).value == 0, "the copying iterator hands out copies"
    kept = items[2]
    del shelf, items, copies
    gc.collect()
    assert m.live_shelves() == live + 1, "an item still refers into the shelf"
    assert kept.value == 20
    del kept
    gc.collect()
    assert m.live_shelves() == live


def test_internal_reference_result_keeps_owner_alive():
    gc.collect()
    live = m.live_shelves()
    shelf = m.Shelf(2)
    first = shelf.at(0)
    del shelf
    gc.collect()
    assert m.live_shelves() == live + 1
    assert first.value == 0
    del first
    gc.collect()
    assert m.live_shelves() == live
    with pytest.raises(IndexError):
        m.Shelf(1).at(5)
    gc.collect()
    assert m.live_shelves() == live


def test_bad_iteration_input():
    with pytest.raises(TypeError):
        m.Bag.__iter__(5)  # not a bag
    it = iter(filled_bag(1))
    with pytest.raises(TypeError):
        getattr(type(it), "next" if sys.version_info[0] == 2 else "__next__")(5)
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        type(it)()
    assert list(it) == [0]
