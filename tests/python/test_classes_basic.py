"""class_<T>: construction, holders, methods, data members, properties, operators, lifetimes."""
import functools
import gc
import math
import re
import sys

import pytest

import classes_basic as m


def counts():
    c = m.counts()
    return c // 1000000, c % 1000000


def live():
    gc.collect()
    made, destroyed = counts()
    return made - destroyed


# ---------------------------------------------------------------------------------------------
# the class object

def test_a_class_without_cpp_bases_has_exactly_the_instance_type_as_base():
    assert len(m.point.__bases__) == 1
    base = m.point.__bases__[0]
    assert base.__name__ == "instance" and base.__module__ == "Quorl.Python"
    assert type(m.point).__name__ == "class"
    assert m.point.__module__ == "classes_basic"
    assert m.point.__doc__ == "A point in the plane."


def test_nested_class_and_enumeration_live_in_the_enclosing_class():
    assert m.point.nested.__module__ == "classes_basic"
    assert m.point.nested().level == 1
    assert m.point.side.left == 0 and m.point.left is m.point.side.left
    assert not hasattr(m, "nested") and not hasattr(m, "left")


# ---------------------------------------------------------------------------------------------
# constructors

def test_constructors_with_keywords_and_defaults():
    assert (m.point(1, 2).x, m.point(1, 2).y) == (1, 2)
    assert m.point(3).y == 0.0
    p = m.point(y=5, x=4)
    assert (p.x, p.y) == (4, 5)
    assert m.counted().get() == 0 and m.counted(7).get() == 7


@pytest.mark.parametrize("call", [
    lambda: m.point(1.0, 2.0),
    lambda: m.point(y=2.0, x=1.0),
    lambda: m.point(*(1.0, 2.0)),
    lambda: m.point(**{"x": 1.0, "y": 2.0}),
    lambda: functools.partial(m.point, 1.0)(2.0),
    lambda: type(m.point).__call__(m.point, 1.0, y=2.0),
    lambda: m.point.__call__(1.0, 2.0),
])
def test_every_way_of_calling_a_class_creates_and_initialises_the_instance(call):
    p = call()
    assert type(p) is m.point and (p.x, p.y) == (1.0, 2.0)


def test_calling_a_class_follows_its_init_and_new_as_they_are_now(monkeypatch):
    seen = []
    bound_init = m.point.__init__

    def python_init(self, *args):
        seen.append(args)
        bound_init(self, 10.0, 20.0)

    monkeypatch.setattr(m.point, "__init__", python_init)
    p = m.point(1.0)
    assert seen == [(1.0,)] and (p.x, p.y) == (10.0, 20.0)
    monkeypatch.undo()
    assert m.point(1.0, 2.0).x == 1.0 and seen == [(1.0,)]

    class made_by_new(m.point):
        def __new__(cls, *args):
            self = super(made_by_new, cls).__new__(cls)
            self.tag = "new"
            return self

    q = made_by_new(3.0, 4.0)
    assert (q.tag, q.x, q.y) == ("new", 3.0, 4.0)


def test_a_new_assigned_to_a_class_that_was_called_before_is_followed(monkeypatch):
    assert m.point(1.0, 2.0).x == 1.0
    made = []
    base_new = m.point.__new__

    def new(cls, *args):
        made.append(args)
        return base_new(cls)

    monkeypatch.setattr(m.point, "__new__", staticmethod(new), raising=False)
    p = m.point(3.0, 4.0)
    assert made == [(3.0, 4.0)] and (p.x, p.y) == (3.0, 4.0)
    monkeypatch.undo()
    assert m.point(5.0, 6.0).y == 6.0 and made == [(3.0, 4.0)]


def test_a_finaliser_set_on_the_class_runs_and_may_resurrect(monkeypatch):
    kept = []
    monkeypatch.setattr(m.counted, "__del__", lambda self: kept.append(self), raising=False)
    before = live()
    c = m.counted(5)
    del c
    assert len(kept) == 1 and kept[0].get() == 5, "resurrected with its C++ object intact"
    assert live() == before + 1
    monkeypatch.undo()
    del kept[:]
    assert live() == before


def test_instance_storage_follows_the_class_attribute_assigned_at_run_time(monkeypatch):
    with_storage = sys.getsizeof(m.point(1.0, 2.0))
    monkeypatch.setattr(m.point, "__instance_size__", 0)
    without_storage = sys.getsizeof(m.point(1.0, 2.0))
    assert without_storage < with_storage
    p = m.point(3.0, 4.0)
    assert p.norm() == 5.0
    monkeypatch.undo()
    assert sys.getsizeof(m.point(1.0, 2.0)) == with_storage


@pytest.mark.parametrize("args, kwargs", [(("a", 1), {}), ((), {}), ((1, 2, 3), {}), ((1,), {"z": 2}),
                                          ((None,), {})])
def test_wrong_constructor_arguments_raise_argument_error(args, kwargs):
    with pytest.raises(TypeError) as info:
        m.point(*args, **kwargs)
    assert type(info.value).__name__ == "ArgumentError"
    assert "point.__init__(point" in str(info.value) or "__init__" in str(info.value)


def test_a_constructor_that_throws_leaves_no_holder_and_no_leak():
    before = live()
    with pytest.raises(ValueError, match="negative"):
        m.throws_in_constructor(-1)
    assert live() == before
    ok = m.throws_in_constructor(3)
    assert live() == before + 1
    del ok
    assert live() == before


@pytest.mark.parametrize("cls", ["sealed", "borrowed_thing"])
def test_no_init_classes_refuse_instantiation(cls):
    with pytest.raises(RuntimeError, match="^This class cannot be instantiated from Python$"):
        getattr(m, cls)()


def through_class(cls, name):
    """The function itself: Python 3's class attribute, or the one 2.7's unbound method wraps."""
    found = getattr(cls, name)
    return getattr(found, "im_func", found)


def test_init_with_a_foreign_self_is_a_type_error():
    with pytest.raises(TypeError, match="needs an instance"):
        through_class(m.point, "__init__")(5, 1.0, 2.0)
    with pytest.raises(TypeError, match="needs an instance"):
        through_class(m.point, "__init__")(m.counted(1), 1.0, 2.0)
    if sys.version_info[0] == 2:  # the unbound method refuses another self itself
        with pytest.raises(TypeError, match="must be called with point instance"):
            m.point.__init__(5, 1.0, 2.0)


def test_methods_with_a_foreign_self_raise_argument_error():
    norm = through_class(m.point, "norm")
    for call in (lambda: norm(5), lambda: norm(m.counted(1)),
                 lambda: m.point.dot(m.point(1, 1), "x"),
                 lambda: through_class(m.counted, "get")(None)):
        with pytest.raises(TypeError) as info:
            call()
        assert type(info.value).__name__ == "ArgumentError"


def test_arguments_see_the_newest_holder_of_an_instance_initialised_twice():
    p = m.point(1.0, 2.0)
    m.point.__init__(p, 3.0, 4.0)  # a second holder, found first
    assert (p.x, p.y) == (3.0, 4.0) and p.norm() == 5.0
    assert m.point(0.0, 0.0).dot(p) == 0.0 and p.dot(p) == 25.0


def test_an_instance_whose_init_never_ran_holds_nothing():
    p = m.point.__new__(m.point)
    with pytest.raises(TypeError):
        p.norm()


# ---------------------------------------------------------------------------------------------
# methods and data

def test_member_functions_free_functions_and_lambdas():
    p = m.point(3, 4)
    assert p.norm() == 5.0
    p.scale(2)
    assert (p.x, p.y) == (6, 8)
    assert p.dot(m.point(1, 1)) == 14
    assert (p.swapped().x, p.swapped().y) == (8, 6)
    assert "Distance from the origin." in m.point.norm.__doc__


def test_data_members_and_properties():
    p = m.point(1, 2)
    p.x = 10
    # std::hypot and 3.8's math.hypot may round differently in the last place.
    assert p.x == 10 and p.norm() == pytest.approx(math.hypot(10, 2), rel=1e-15)
    p.y = 3
    assert p.y == 3 and p.y_read_only == 3
    assert p.length == pytest.approx(math.hypot(10, 3), rel=1e-15)
    with pytest.raises(AttributeError):
        p.y_read_only = 1
    with pytest.raises(AttributeError):
        p.length = 1
    with pytest.raises(TypeError):
        p.x = "text"
    assert m.point.length.__doc__ == "The norm."


def test_class_typed_members_by_copy_or_by_internal_reference():
    o = m.outer()
    o.part.value = 5
    assert o.part.value == 5
    o.copy_part.value = 7
    assert o.copy_part.value == 1
    c = m.inner()
    c.value = 9
    o.copy_part = c
    assert o.copy_part.value == 9
    part = o.part
    del o
    gc.collect()
    assert part.value == 5  # the owner lives as long as the reference into it
    assert m.outer.part.__doc__ == "The part itself."
    assert m.outer.copy_part.__doc__ == "A copy of the part."


def test_static_members():
    assert m.point.dimensions == 2 and m.point(1).dimensions == 2
    m.point.made = 5
    assert m.point.made == 5
    m.point(1).made = 6
    assert m.point.made == 6
    with pytest.raises(AttributeError):
        m.point.dimensions = 3
    o = m.point.origin()
    assert (o.x, o.y) == (0, 0)
    assert m.point.kind == "plane"


def test_instances_take_attributes_and_subclasses_work():
    p = m.point(1, 2)
    p.label = "a"
    assert p.__dict__ == {"label": "a"}

    class point3(m.point):
        def __init__(self, x, y, z):
            super(point3, self).__init__(x, y)
            self.z = z

        def norm3(self):
            return math.sqrt(self.norm() ** 2 + self.z ** 2)

    q = point3(1, 2, 2)
    assert q.norm3() == 3.0 and m.distance(q) == math.hypot(1, 2)


def test_subclasses_may_declare_slots():
    class tagged(m.point):
        __slots__ = ("tag", "__weakref__")

    class more(tagged):
        __slots__ = "extra"

    t = more(3, 4)
    t.tag, t.extra = "a", [t]
    assert (t.tag, t.x, t.norm(), m.distance(t)) == ("a", 3.0, 5.0, 5.0)
    assert tagged.__slots__ == ("tag", "__weakref__") and more.__slots__ == "extra"
    with pytest.raises(AttributeError):
        more(1, 2).tag
    del t
    gc.collect()


@pytest.mark.parametrize("slots, namespace, error, message", [
    ((1,), {}, TypeError, "__slots__ items must be strings, not 'int'"),
    (("x",), {"x": 1}, ValueError, "'x' in __slots__ conflicts with class variable"),
    (5, {}, TypeError, "int"),
])
def test_slots_are_checked_as_python_checks_them(slots, namespace, error, message):
    namespace = dict(namespace, __slots__=slots)
    with pytest.raises(error, match=message):
        type(m.point)("bad", (m.point,), namespace)


# ---------------------------------------------------------------------------------------------
# operators

def test_operators():
    a, b = m.point(1, 2), m.point(3, 5)
    assert (a + b).x == 4 and (b - a).y == 3
    assert (a * 2).y == 4 and (2 * a).x == 2
    assert (-a).x == -1
    assert a == m.point(1, 2) and not (a == b)
    assert a < b and not (b < a)
    assert str(a) == "(1, 2)"


def test_operators_fall_back_to_not_implemented():
    a = m.point(1, 2)
    assert a.__add__("x") is NotImplemented
    with pytest.raises(TypeError):
        a + "x"
    with pytest.raises(TypeError):
        "x" * a
    assert (a == "x") is False


# ---------------------------------------------------------------------------------------------
# conversions and holders

def test_values_returned_by_value_are_new_objects():
    o = m.origin()
    assert type(o) is m.point and (o.x, o.y) == (0, 0)
    assert m.distance(m.point(3, 4)) == 5.0


def test_unique_ptr_holder():
    before = live()
    t = m.unique_thing(5)
    assert t.get() == 5 and m.unique_value(t) == 5
    assert live() == before + 1
    del t
    assert live() == before


def test_shared_ptr_holder_shares_ownership_with_cpp():
    before = live()
    s = m.shared_thing(3)
    assert m.shared_value(s) == 3
    assert m.shared_use_count(s) >= 1
    made = m.make_shared_thing(9)
    assert type(made) is m.shared_thing and made.get() == 9
    assert m.shared_value(None) == -1
    del s, made
    assert live() == before


def test_non_owning_pointer_holder_refers_to_the_cpp_object():
    g = m.the_global()
    assert type(g) is m.borrowed_thing and g.id == 42
    assert m.the_sealed().answer() == 42


def test_a_held_type_derived_from_the_class():
    s = m.shape()
    assert s.area() == 1.0 and m.area_of(s) == 1.0


def test_a_class_exposed_again_with_another_holder():
    first = m.reexposed()
    m.set_reexposed(first, 2)  # conversions of the first class's objects
    assert m.reexposed_value(first) == 2
    with pytest.warns(RuntimeWarning, match="reexposed already registered"):
        again = m._expose_reexposed()()
    m.set_reexposed(again, 5)
    assert (m.reexposed_value(again), m.held_value(again)) == (5, 5)
    assert m.reexposed_value(first) == 2


# ---------------------------------------------------------------------------------------------
# lifetimes

def test_each_held_object_is_destroyed_exactly_once():
    alive = live()
    before_made, before_destroyed = counts()
    c = m.counted(1)
    made, destroyed = counts()
    assert (made - before_made, destroyed - before_destroyed) == (1, 0)
    del c
    made, destroyed = counts()
    assert (made - before_made, destroyed - before_destroyed) == (1, 1)

    x = m.make_counted(4)
    assert m.counted_value(x) == 4
    del x
    assert live() == alive


def test_self_referencing_instances_are_collected():
    before = live()
    c = m.counted(2)
    c.me = c
    c.others = [c, {"again": c}]
    del c
    assert live() == before


def test_reference_counts_are_unchanged_by_calls():
    p = m.point(1, 2)
    q = m.point(2, 3)
    before = sys.getrefcount(p), sys.getrefcount(q)
    for _ in range(100):
        p.norm()
        p.dot(q)
        p.x
        p.x = 1.0
        p + q
        m.distance(p)
        try:
            p.dot("x")
        except TypeError:
            pass
    assert (sys.getrefcount(p), sys.getrefcount(q)) == before


# ---------------------------------------------------------------------------------------------
# reference drift (debug interpreter) and bad input

def _bad_point():
    m.point("a", "b")


def _foreign_init():
    m.point.__init__(5, 1.0, 2.0)


def _fallback():
    m.point(1, 2) + "x"


DRIFT_CASES = {
    "construct and destroy": lambda: m.point(1.0, 2.0),
    "keywords and defaults": lambda: m.point(y=1.0, x=2.0) and m.point(3),
    "method": lambda: m.point(3, 4).norm(),
    "property get and set": lambda: setattr(m.point(1), "y", 2.0) or m.point(1).length,
    "static property": lambda: setattr(m.point, "made", m.point.made),
    "operators": lambda: (m.point(1, 2) + m.point(3, 4)) * 2.0 == -m.point(1, 1),
    "str": lambda: str(m.point(1, 2)),
    "by value result": lambda: m.origin(),
    "unique holder": lambda: m.unique_value(m.unique_thing(2)),
    "shared holder": lambda: m.shared_value(m.make_shared_thing(3)),
    "internal reference": lambda: m.outer().part.value,
    "non-owning pointer": lambda: m.the_global().id,
    "self cycle": lambda: setattr(m.counted(1), "me", None),
}


@pytest.mark.parametrize("name", sorted(DRIFT_CASES))
def test_no_drift(name, no_drift):
    no_drift(DRIFT_CASES[name], m)


@pytest.mark.parametrize("fn, error", [(_bad_point, TypeError), (_foreign_init, TypeError),
                                       (_fallback, TypeError),
                                       (lambda: m.sealed(), RuntimeError),
                                       (lambda: m.throws_in_constructor(-1), ValueError)])
def test_no_drift_on_errors(fn, error, no_drift):
    no_drift(fn, m, expect=error)


BAD_ARGUMENTS = [(), (None,), (1, 2, 3, 4), ("text",), (2 ** 100,), (object(),), (m.counted(1),)]


def _callables():
    for cls_name in ("point", "counted", "unique_thing", "shared_thing", "sealed", "shape", "outer"):
        cls = getattr(m, cls_name)
        for attr in sorted(vars(cls)):
            value = getattr(cls, attr)
            if callable(value) and not isinstance(value, type):
                yield "%s.%s" % (cls_name, attr), value
    for attr in sorted(vars(m)):
        value = getattr(m, attr)
        if callable(value) and not isinstance(value, type) and not attr.startswith("_"):
            yield attr, value


@pytest.mark.parametrize("name, fn", list(_callables()))
def test_every_callable_survives_bad_arguments(name, fn):
    for args in BAD_ARGUMENTS:
        try:
            fn(*args)
        except (TypeError, ValueError, RuntimeError, OverflowError, AttributeError):
            pass
        except SystemError as e:  # a leaked error indicator or a NULL without an exception
            pytest.fail("%s%r: %r" % (name, args, e))


class Counted(m.counted):
    pass


@pytest.mark.parametrize("owner, cls", [(m.counted, m.counted), (Counted, Counted),
                                        (m.counted, Counted)])
@pytest.mark.parametrize("keep", [False, True])
def test_a_finaliser_assigned_later_runs_for_the_class_and_its_subclasses(owner, cls, keep):
    seen, kept = [], []

    def finaliser(obj):
        seen.append(obj.get())
        if keep:
            kept.append(obj)

    before = live()
    owner.__del__ = finaliser
    try:
        obj = cls(5)
        del obj
        assert seen == [5]
        if keep:
            assert len(kept) == 1 and kept[0].get() == 5, "resurrected whole"
            assert live() == before + 1
    finally:
        del owner.__del__
    del kept[:]
    assert live() == before


def test_a_finaliser_removed_again_no_longer_runs():
    seen = []
    m.counted.__del__ = lambda obj: seen.append(obj.get())
    del m.counted.__del__
    m.counted(1)
    Counted(2)
    assert seen == []


class Sink(object):
    def __init__(self):
        self.text = ""

    def write(self, text):
        self.text += text

    def flush(self):
        pass


def test_a_failing_finaliser_is_reported_not_raised():
    def finaliser(obj):
        raise ValueError("in __del__")

    m.counted.__del__ = finaliser
    before = live()
    reports = []
    if hasattr(sys, "unraisablehook"):  # Python 3.8+: the hook sees what would be printed
        hook, sys.unraisablehook = sys.unraisablehook, reports.append
        try:
            m.counted(3)
        finally:
            sys.unraisablehook = hook
            del m.counted.__del__
        assert [type(r.exc_value) for r in reports] == [ValueError]
        assert str(reports[0].exc_value) == "in __del__"
        del reports[:]
    else:  # 2.7 prints it on stderr
        stderr, sys.stderr = sys.stderr, Sink()
        try:
            m.counted(3)
        finally:
            sink, sys.stderr = sys.stderr, stderr
            del m.counted.__del__
        assert re.search(r"^Exception ValueError: .*in __del__.* ignored", sink.text), sink.text
    assert live() == before


@pytest.mark.skipif(sys.version_info[0] >= 3, reason="2.7's unbound methods, int and long")
def test_2_7_unbound_methods_text_and_instance_sizes():
    assert m.point.norm.im_self is None
    assert m.point.norm(m.point(3, 4)) == 5.0
    # 2.7's own check of the first argument comes before the C++ signature match.
    with pytest.raises(TypeError, match="must be called with point instance"):
        m.point.norm(5)
    assert type(m.point.norm.__doc__) is str and type(m.point.__name__) is str
    assert type(str(m.point(1, 2))) is str
    assert (m.point(y=5, x=long(4)).x, m.point(y=5, x=long(4)).y) == (4, 5)  # noqa: F821
    size = m.point.__instance_size__
    assert type(size) is int and size > 0
    without_storage = sys.getsizeof(m.point(1, 2)) - size
    # (value assigned, bytes of storage): anything unusable or negative means none.
    rows = [(0, 0), (long(0), 0), (long(size), size), (8, 8), (-5, 0), ("text", 0),  # noqa: F821
            (None, 0), (2 ** 100, 0), (2.5, 2)]
    try:
        for value, storage in rows:
            m.point.__instance_size__ = value
            p = m.point(3, 4)
            assert sys.getsizeof(p) == without_storage + storage, repr(value)
            assert p.norm() == 5.0
    finally:
        m.point.__instance_size__ = size
