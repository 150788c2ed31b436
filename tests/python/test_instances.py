"""Wrapped instances: the class metatype, the instance type, static properties, holders."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import gc
import sys
import weakref

import pytest

import instances as m

Meta = m.metatype()
Instance = m.instance_type()
StaticProperty = m.static_property_type()


def make_class(name="C", bases=(Instance,), **attrs):
    return Meta(name, bases, dict(attrs))


def counts_delta(before):
    c, d = m.counts()
    return c - before[0], d - before[1]


@pytest.fixture(autouse=True)
def fresh_events():
    gc.collect()
    m.events()
    yield
    gc.collect()


# ---------------------------------------------------------------------------------------------
# The type objects


def test_type_objects():
    assert Meta.__name__ == "class" and Meta.__module__ == "Quorl.Python"
    assert repr(Meta) == "<class 'Quorl.Python.class'>"
    assert repr(Instance) == "<class 'Quorl.Python.instance'>"
    assert repr(StaticProperty) == "<class 'Quorl.Python.StaticProperty'>"
    assert type(Meta) is type and Meta.__bases__ == (type,)
    assert type(Instance) is Meta and Instance.__bases__ == (object,)
    assert type(StaticProperty) is type and StaticProperty.__bases__ == (property,)
    assert Meta.__basicsize__ == type.__basicsize__
    assert Meta.__itemsize__ == type.__itemsize__
    assert Instance.__itemsize__ == 1 and Instance.__basicsize__ == m.storage_offset()
    # The accessors hand out the same objects every time, with a reference for the caller.
    assert m.metatype() is Meta and m.instance_type() is Instance


def test_class_made_by_the_metatype():
    C = make_class("Point", __doc__="A point.")
    assert type(C) is Meta and C.__bases__ == (Instance,) and C.__doc__ == "A point."
    D = Meta("D", (C,), {})
    assert D.__mro__ == (D, C, Instance, object)
    # Python subclasses of wrapped classes get the metatype too.
    class E(D):
        pass
    assert type(E) is Meta and isinstance(E(), C)


def test_metatype_item_size_allows_slots():
    # A class made through the metatype from a base outside the instance type may use slots.
    S = Meta("S", (object,), {"__slots__": ("a", "b")})
    s = S()
    s.a, s.b = 1, "two"
    assert (s.a, s.b) == (1, "two")
    with pytest.raises(AttributeError):
        s.c = 3
    # ... but it holds nothing: the search refuses objects without the instance layout.
    assert m.find(s, "tracked") is None


def test_nonempty_slots_below_the_instance_type_are_attributes():
    c = make_class("Slotted", __slots__=("a",))()
    c.a = 1
    assert c.__dict__ == {"a": 1} and type(c).__slots__ == ("a",)
    with pytest.raises(TypeError, match="__slots__ items must be strings"):
        make_class("Bad", __slots__=(1,))


def test_instance_dict_and_attributes():
    o = make_class()()
    assert o.__dict__ == {}
    o.x = 1
    assert o.__dict__ == {"x": 1} and vars(o) is o.__dict__
    replacement = {"y": 2}
    o.__dict__ = replacement
    assert o.y == 2 and not hasattr(o, "x") and o.__dict__ is replacement


def test_instance_dict_refuses_non_dictionaries():
    o = make_class()()
    o.x = 1
    for bad in (5, None, [("a", 1)]):
        with pytest.raises(TypeError, match="__dict__ must be set to a dictionary, not a '"):
            o.__dict__ = bad
    assert o.x == 1


def test_deleting_instance_dict_starts_a_fresh_one():
    o = make_class()()
    o.x = 1
    old = o.__dict__
    del o.__dict__
    assert not hasattr(o, "x") and o.__dict__ == {} and o.__dict__ is not old
    o.y = 2
    assert o.__dict__ == {"y": 2}


def test_weak_references_and_read_only_weakref_slot():
    o = make_class()()
    assert o.__weakref__ is None
    r = weakref.ref(o)
    assert o.__weakref__ is r and r() is o
    for action in (lambda: setattr(o, "__weakref__", 5), lambda: delattr(o, "__weakref__")):
        with pytest.raises(AttributeError):
            action()
    del o
    assert r() is None


def test_sizeof_counts_the_reserved_storage():
    n = m.holder_size("value")
    C = make_class(__instance_size__=n)
    o = C()
    assert sys.getsizeof(o) >= m.storage_offset() + n
    m.install(o, "value", 1)  # the storage is taken now
    assert sys.getsizeof(o) >= m.storage_offset() + n
    assert sys.getsizeof(make_class()()) >= m.storage_offset()


@pytest.mark.parametrize("size", [2**62, 2**63 - 1])
def test_impossible_instance_size_is_a_memory_error(size):
    with pytest.raises(MemoryError):
        make_class(__instance_size__=size)()


def test_instance_size_beyond_the_size_type_means_no_storage():
    o = make_class(__instance_size__=2**64)()
    assert m.storage_record(o) == -m.storage_offset()


class CollidingName(str):
    """Hashes as the name it spells; comparing it with that name raises `error`."""
    error = ValueError

    def __eq__(self, other):
        raise self.error("compared")

    __hash__ = str.__hash__


@pytest.mark.parametrize("error", [ValueError, KeyboardInterrupt, MemoryError])
def test_errors_finding_the_instance_size_propagate(error):
    # Looking "__instance_size__" up in the class dictionary compares it with this key.
    name = type("Colliding", (CollidingName,), {"error": error})("__instance_size__")
    C = Meta("C", (Instance,), {name: 64})
    for attempt in range(2):  # not cached as "no storage" either
        with pytest.raises(error, match="compared"):
            C()


def test_constructor_arguments_are_ignored_without_init():
    C = make_class()
    assert isinstance(C(1, 2, key=3), C)


# ---------------------------------------------------------------------------------------------
# Holder placement


def exact():
    return m.holder_size("value")


@pytest.mark.parametrize(
    "size, inside",
    [
        (None, False),
        (0, False),
        (-5, False),
        ("many", False),
        (1.5, False),
        (exact, True),
        (lambda: exact() + 64, True),
        (lambda: exact() - 1, False),
    ],
    ids=["absent", "zero", "negative", "text", "float", "exact", "larger", "one-byte-short"],
)
def test_first_holder_placement(size, inside):
    attrs = {} if size is None else {"__instance_size__": size() if callable(size) else size}
    o = make_class(**attrs)()
    record = m.storage_record(o)
    assert record < 0 and -record >= m.storage_offset()
    assert m.install(o, "value", 1) is inside
    if inside:
        assert m.storage_record(o) == m.storage_offset()
        assert m.found_offset(o) >= m.storage_offset()
    else:
        assert m.storage_record(o) == record
    assert m.find(o, "tracked") == 1


def test_exact_fit_of_an_odd_sized_holder():
    n = m.holder_size("sized16")
    assert m.install(make_class(__instance_size__=n)(), "sized16") is True
    assert m.install(make_class(__instance_size__=n - 1)(), "sized16") is False


def test_second_holder_is_separate_and_found_first():
    o = make_class(__instance_size__=10 * exact())()
    assert m.install(o, "value", 1) is True
    assert m.install(o, "value", 2) is False
    assert m.find(o, "tracked") == 2
    assert m.storage_record(o) == m.storage_offset()


def test_failed_holder_construction_leaves_the_storage_free():
    o = make_class(__instance_size__=exact())()
    record = m.storage_record(o)
    with pytest.raises(RuntimeError, match="construction refused"):
        m.install(o, "throwing")
    assert m.storage_record(o) == record
    assert m.install(o, "value", 3) is True and m.find(o, "tracked") == 3


def test_instance_search_refuses_foreign_objects():
    class Plain(object):
        pass

    for foreign in (1, "text", Plain(), Plain, None, make_class()()):
        assert m.find(foreign, "tracked") is None


@pytest.mark.parametrize("kind", ["value", "unique", "shared", "raw", "derived"])
def test_holder_kinds_are_found_by_their_held_type(kind):
    o = make_class()()
    m.install(o, kind, 4)
    expected = 7 if kind == "raw" else 4  # the raw pointer refers to a static object tagged 7
    assert m.find(o, "tracked") == expected
    assert m.find(o, "int") is None
    assert m.find(o, "derived") == (4 if kind == "derived" else None)


def test_smart_pointer_holders_answer_for_their_pointer_type():
    u, s, n = make_class()(), make_class()(), make_class()()
    m.install(u, "unique", 1)
    m.install(s, "shared", 2)
    m.install(n, "null_shared")
    assert m.find(u, "unique_ptr") == 1 and m.find(u, "shared_ptr") is None
    assert m.find(s, "shared_ptr") == 2
    # With the flag only a null pointer object is handed out.
    assert m.find(s, "shared_ptr", True) is None
    assert m.find(n, "shared_ptr", True) == "null"
    assert m.find(n, "tracked") is None


# ---------------------------------------------------------------------------------------------
# Lifetime


@pytest.mark.parametrize(
    "kind, owned", [("value", 1), ("unique", 1), ("shared", 1), ("raw", 0), ("derived", 1)]
)
def test_held_objects_are_destroyed_exactly_once(kind, owned):
    C = make_class(__instance_size__=exact())
    type_refs = sys.getrefcount(C)
    before = m.counts()
    o = C()
    m.install(o, kind, 5)
    assert counts_delta(before) == (owned, 0)
    assert sys.getrefcount(C) == type_refs + 1
    del o
    assert counts_delta(before) == (owned, owned)
    assert sys.getrefcount(C) == type_refs


def test_destruction_order():
    class Witness(object):
        def __del__(self):
            m.log_event("dict released")

    o = make_class(__instance_size__=exact())()
    m.install(o, "value", 1)
    m.install(o, "value", 2)
    m.install(o, "unique", 3)
    o.witness = Witness()
    r = weakref.ref(o, lambda ref: m.log_event("weakref callback"))
    del o
    assert m.events() == ["destroy 3", "destroy 2", "destroy 1", "weakref callback",
                          "dict released"]
    assert r() is None


@pytest.mark.parametrize("through_subclass", [False, True])
def test_self_referencing_instances_are_collected(through_subclass):
    C = make_class()
    if through_subclass:
        class Sub(C):  # a Python subclass: its own deallocation runs first
            pass
        C = Sub
    before = m.counts()
    a, b = C(), C()
    m.install(a, "value", 11)
    m.install(b, "unique", 12)
    a.me = a
    a.other, b.other = b, a
    r = weakref.ref(a)
    del a, b
    gc.collect()
    assert r() is None
    assert counts_delta(before) == (2, 2)


def test_dict_cycle_through_the_dict_itself_is_collected():
    o = make_class()()
    o.__dict__["d"] = o.__dict__
    o.__dict__["o"] = o
    r = weakref.ref(o)
    del o
    gc.collect()
    assert r() is None


def test_no_drift_creating_instances_with_holders(no_drift):
    C = make_class(__instance_size__=exact())

    def cycle():
        o = C()
        m.install(o, "value", 1)
        m.install(o, "shared", 2)
        o.x = o

    no_drift(cycle, m)


# ---------------------------------------------------------------------------------------------
# Making instances from C++ values


@pytest.fixture(scope="module")
def registered():
    Tracked = make_class("Tracked")
    Derived = Meta("Derived", (Tracked,), {})
    m.register_class(Tracked, "tracked")
    m.register_class(Derived, "derived")
    return Tracked, Derived


@pytest.mark.parametrize("kind, tag", [("copy", 1), ("unique", 2), ("shared", 3), ("raw", 7)])
def test_make_instance(registered, kind, tag):
    Tracked, _ = registered
    o = m.make(kind, tag)
    assert type(o) is Tracked and m.find(o, "tracked") == tag
    assert sys.getrefcount(o) == 2
    # The holder is built inside the new object.
    assert m.storage_record(o) > 0


def test_make_instance_lifetime(registered):
    before = m.counts()
    o = m.make("copy", 5)  # a temporary, and its copy in the instance
    assert counts_delta(before) == (2, 1)
    del o
    assert counts_delta(before) == (2, 2)


def test_make_instance_finds_the_most_derived_class(registered):
    _, Derived = registered
    o = m.make("derived_as_base", 8)
    assert type(o) is Derived and m.find(o, "derived") == 8 and m.find(o, "tracked") == 8


def test_make_instance_null_pointer_is_none(registered):
    assert m.make("null", 0) is None


def test_make_instance_without_a_registered_class():
    with pytest.raises(TypeError, match=r"^No Python class registered for C\+\+ class .*sized<4"):
        m.make("unregistered", 1)


# ---------------------------------------------------------------------------------------------
# Static properties


class Box(object):
    def __init__(self, value=0):
        self.value = value
        self.calls = []

    def get(self):
        self.calls.append("get")
        return self.value

    def set(self, v):
        self.calls.append(("set", v))
        self.value = v

    def delete(self):
        self.calls.append("del")


def test_static_property_reads_the_same_through_class_and_instance():
    box = Box(3)
    C = make_class(x=StaticProperty(box.get))
    assert C.x == 3 and C().x == 3
    assert box.calls == ["get", "get"]


@pytest.mark.parametrize("through", ["class", "derived class", "instance"])
def test_static_property_assignment_runs_the_setter(through):
    box = Box()
    C = make_class(x=StaticProperty(box.get, box.set))
    D = Meta("D", (C,), {})
    target = {"class": C, "derived class": D, "instance": C()}[through]
    target.x = 9
    assert box.calls == [("set", 9)] and C.x == 9
    assert "x" not in D.__dict__ and isinstance(C.__dict__["x"], StaticProperty)


@pytest.mark.parametrize("through", ["class", "instance"])
def test_static_property_deletion(through):
    box = Box()
    C = make_class(x=StaticProperty(box.get, box.set, box.delete),
                   y=StaticProperty(box.get, box.set))
    target = C if through == "class" else C()
    del target.x
    assert box.calls == ["del"] and "x" in C.__dict__
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del target.y


@pytest.mark.parametrize("fset", ["absent", None])
@pytest.mark.parametrize("through", ["class", "instance"])
def test_static_property_without_setter(fset, through):
    prop = StaticProperty(Box(1).get) if fset == "absent" else StaticProperty(Box(1).get, None)
    C = make_class(x=prop)
    with pytest.raises(AttributeError, match="^can't set attribute$"):
        setattr(C if through == "class" else C(), "x", 2)
    assert C.x == 1


def test_static_property_without_getter():
    C = make_class(x=StaticProperty(None, Box().set))
    with pytest.raises(AttributeError, match="^unreadable attribute$"):
        C.x
    C.x = 5  # writing still works


def test_static_property_fields_and_keywords():
    box = Box()
    p = StaticProperty(fget=box.get, fdel=box.delete, doc="the doc")
    assert p.fget == box.get and p.fset is None and p.fdel == box.delete
    assert p.__doc__ == "the doc"
    assert StaticProperty(box.get, None, None, None).__doc__ is None
    # A second __init__ replaces the fields (without leaking the old ones).
    getter = lambda: 1  # noqa: E731
    refs = sys.getrefcount(getter)
    q = StaticProperty(getter)
    assert sys.getrefcount(getter) == refs + 1
    q.__init__(box.get)
    assert sys.getrefcount(getter) == refs and q.fget == box.get


@pytest.mark.parametrize(
    "args, kwargs", [((1, 2, 3, 4, 5), {}), ((), {"fget": 1, "other": 2}), ((1,), {"fget": 2})]
)
def test_static_property_bad_arguments(args, kwargs):
    with pytest.raises(TypeError):
        StaticProperty(*args, **kwargs)


def test_static_property_errors_from_accessors_propagate():
    def boom(*args):
        raise KeyError("inside")

    C = make_class(x=StaticProperty(boom, boom, boom))
    for action in (lambda: C.x, lambda: setattr(C, "x", 1), lambda: delattr(C, "x")):
        with pytest.raises(KeyError, match="inside"):
            action()


def test_ordinary_class_attributes_rebind():
    C = make_class(a=1)
    D = Meta("D", (C,), {})
    D.a = 2
    assert (C.a, D.a) == (1, 2)
    C.b = 3
    del C.a
    assert not hasattr(C, "a") and C.b == 3
    with pytest.raises(TypeError):
        type.__setattr__(C, 5, 1)
    with pytest.raises(TypeError):
        Meta.__setattr__(C, 5, 1)


def test_class_attribute_hook_updates_slots():
    C = make_class()
    C.__repr__ = lambda self: "custom"
    assert repr(C()) == "custom"


def test_no_drift_static_property(no_drift):
    box = Box()
    C = make_class(x=StaticProperty(box.get, box.set))

    def use():
        C.x = 1
        C.x
        del box.calls[:]

    no_drift(use, m)


def test_no_drift_making_and_searching(registered, no_drift):
    def use():
        for kind in ("copy", "unique", "shared", "derived_as_base", "null"):
            o = m.make(kind, 3)
            m.find(o, "tracked")
            m.find(o, "int")
        m.find(5, "tracked")

    no_drift(use, m)
    no_drift(lambda: m.make("unregistered", 1), m, expect=TypeError)
