"""Cyclic garbage: wrapped instances, function objects, lifetime links, enumerations and Python
subclasses caught in reference cycles are freed by gc.collect(), never before it (they are real
cycles) and never left behind (weak references die, the C++ objects' count returns)."""
import gc
import sys
import types
import weakref

import pytest

import gc_cycles as m


class Plain(object):
    """A weakly referenceable Python object to follow a cycle's members with."""


class SubNode(m.Node):
    pass


class SlottedNode(m.Node):
    __slots__ = ()


class SubMode(m.Mode):
    pass


def bound_method_in_dict():
    n = m.Node()
    n.get_again = n.get          # bound method -> n -> __dict__ -> bound method
    return [n]


def subclass_method_in_dict():
    n = SubNode()
    n.me = n.self                # a wrapped method bound to a Python subclass instance
    n.inner = n.self()           # refers into n and keeps it alive (internal reference)
    return [n]


def slotted_subclass_cycle():
    n = SlottedNode()
    n.pair = [n, weakref.ref(n)]
    return [n]


def function_default_refers_to_itself():
    box = [Plain()]
    f = m.make_defaulted(box)    # f -> its default (box) -> f
    box.append(f)
    assert f() is box
    return [box[0]]


def function_default_refers_to_instance_holding_it():
    n = m.Node()
    n.f = m.make_defaulted(n)    # n -> __dict__ -> f -> default n
    assert n.f() is n
    return [n]


def custodian_and_ward_back_reference():
    nurse, ward = m.Node(), m.Node()
    m.hold(nurse, ward)          # nurse keeps ward alive...
    ward.back = nurse            # ...and ward refers to its nurse
    return [nurse, ward]


def keep_alive_chain_in_a_loop():
    a, b, c = m.Node(), m.Node(), m.Node()
    m.hold(a, b)
    m.hold(b, c)
    m.hold(c, a)                 # a ring of lifetime links
    return [a, b, c]


def postcall_ward_refers_to_nurse():
    ward = m.Node()
    nurse = m.adopt(ward, ward.__class__())  # the result keeps the second argument alive
    ward.nurse = nurse
    return [ward]


def python_nurse_with_wrapped_ward():
    nurse, ward = Plain(), m.Node()
    m.hold(nurse, ward)
    nurse.cycle = nurse          # the nurse alone is cyclic garbage
    return [nurse, ward]


def enum_values_in_cycles():
    p = Plain()
    p.values = [m.Mode.fast, m.Mode(9), p]
    n = m.Node()
    n.mode, n.me = m.Mode.safe, n
    return [p, n]


def enum_subclass_and_its_values():
    class Local(m.Mode):
        pass

    values = [Local(3), Local(4)]
    Local.kept = values          # class -> its values -> class
    return [Local]


def subclass_class_object():
    class Local(m.Node):
        def __init__(self):
            super(Local, self).__init__()
            self.cls = type(self)

    obj = Local()
    Local.instance = obj
    return [Local, obj]


def iterator_stored_on_its_container():
    r = m.Row()
    r.it = iter(r)               # the iterator keeps the row alive; the row holds the iterator
    next(r.it)
    return [r]


def items_referring_into_their_container():
    r = m.Row()
    it = r.refs()
    r.first = next(it)           # refers into the iterator, which keeps the row alive
    r.it = it
    return [r, r.first]


class CountingJob(m.Job):
    def run(self):
        self.runs = getattr(self, "runs", 0) + 1
        return self.runs


def override_instance_in_a_cycle():
    j = CountingJob()
    assert m.run_job(j) == 1     # C++ calls back into the Python override
    j.me, j.bound = j, j.run
    return [j]


def method_through_the_class_and_the_class_in_dict():
    n = SubNode()
    n.through_class = SubNode.get  # 2.7: an unbound method, which refers to the class, not to n
    n.cls, n.me = SubNode, n
    assert n.through_class(n) == 7
    return [n]


def old_style_nurse_with_wrapped_ward():
    # 2.7's old-style instances are of another type than new-style ones (Python 3 has none).
    nurse, ward = OLD_STYLE(), m.Node()
    m.hold(nurse, ward)
    nurse.cycle = nurse  # as with a new-style nurse, the ward does not refer back
    return [nurse, ward]


OLD_STYLE = types.ClassType("OldStyle", (), {}) if sys.version_info[0] == 2 else Plain

CYCLES = [
    bound_method_in_dict,
    method_through_the_class_and_the_class_in_dict,
    old_style_nurse_with_wrapped_ward,
    subclass_method_in_dict,
    slotted_subclass_cycle,
    function_default_refers_to_itself,
    function_default_refers_to_instance_holding_it,
    custodian_and_ward_back_reference,
    keep_alive_chain_in_a_loop,
    postcall_ward_refers_to_nurse,
    python_nurse_with_wrapped_ward,
    enum_values_in_cycles,
    enum_subclass_and_its_values,
    subclass_class_object,
    iterator_stored_on_its_container,
    items_referring_into_their_container,
    override_instance_in_a_cycle,
]


@pytest.mark.parametrize("make", CYCLES, ids=[f.__name__ for f in CYCLES])
def test_cycle_is_collected(make):
    gc.collect()
    nodes = m.live_nodes()
    gc.disable()  # only the explicit collection below may free the cycle
    try:
        refs = list(weakref.ref(o) for o in make())  # 2.7 keeps no loop variable then
        assert all(r() is not None for r in refs), "a real cycle survives reference counting"
        gc.collect()
    finally:
        gc.enable()
    assert [r() for r in refs] == [None] * len(refs)
    assert m.live_nodes() == nodes, "every held C++ object was destroyed"
    assert gc.garbage == []


def test_repeated_cycles_leave_no_objects_behind():
    def round():
        for make in (custodian_and_ward_back_reference, keep_alive_chain_in_a_loop,
                     function_default_refers_to_instance_holding_it,
                     old_style_nurse_with_wrapped_ward):
            make()
        gc.collect()

    def links():
        return sum(type(o).__name__ == "life_support" for o in gc.get_objects())

    round()
    nodes, before = m.live_nodes(), links()
    for _ in range(3):
        round()
    assert m.live_nodes() == nodes
    assert links() == before


def test_links_survive_collection_while_the_nurse_lives():
    # Collecting must never break a link whose nurse is still reachable.
    nurse, ward = m.Node(), m.Node()
    m.hold(nurse, ward)
    ward.back = nurse
    watch = weakref.ref(ward)
    del ward
    for _ in range(3):
        gc.collect()
    assert watch() is not None and watch().back is nurse
    del nurse
    gc.collect()
    assert watch() is None


def test_slots_of_subclasses_take_part_in_collection():
    # Instances keep their C++ objects at the end of a variable-size layout, where slots would
    # go: slot names live in the instance dictionary, which the collector sees.
    class Slotted(m.Node):
        __slots__ = ("a",)

    s = Slotted()
    s.a = s
    watch = weakref.ref(s)
    del s
    gc.collect()
    assert watch() is None


def test_weak_reference_callbacks_on_collected_instances():
    called = []
    n = m.Node()
    n.me = n
    r = weakref.ref(n, lambda ref: called.append(ref))
    del n
    gc.collect()
    assert called == [r] and r() is None


@pytest.mark.parametrize("make", [custodian_and_ward_back_reference, keep_alive_chain_in_a_loop,
                                  function_default_refers_to_instance_holding_it],
                         ids=lambda f: f.__name__)
def test_collected_cycles_do_not_drift(no_drift, make):
    no_drift(lambda: make() and None, m)


@pytest.mark.parametrize("make_nurse, collected", [
    (SubNode, True),   # a wrapped class shows the collector its links
    (Plain, False),    # a plain Python object cannot: the cycle stays until it is broken
])
def test_a_nurse_in_a_cycle_with_its_ward(make_nurse, collected):
    # The link is a weak reference on the nurse, held only through the nurse, and the collector
    # sees an object's references only through its type's traversal. A plain Python class
    # traverses its __dict__ and slots, never its weak references, so the link looks referred to
    # from outside; a link stored where the plain class would show it (its __dict__) could be
    # removed by Python code and free the ward while the nurse lives.
    nurse, ward = make_nurse(), m.Node()
    m.hold(nurse, ward)
    ward.back = nurse
    alive = [weakref.ref(nurse), weakref.ref(ward)]
    del nurse, ward
    gc.collect()
    assert [r() is None for r in alive] == [collected, collected]
    if not collected:
        del alive[1]().back      # breaking the cycle frees both, without the collector
        assert [r() for r in alive] == [None, None]
