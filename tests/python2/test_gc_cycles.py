"""Cyclic garbage under Python 2: wrapped instances, function objects, lifetime links,
enumerations and Python subclasses in reference cycles are freed by gc.collect(), never before it
and never left behind; old-style instances and unbound methods take part as 2.7 has them."""
import gc
import unittest
import weakref

import gc_cycles as m


class Plain(object):
    """A weakly referenceable Python object to follow a cycle's members with."""


class OldStyle:
    """An old-style instance: weakly referenceable too, of another type than new-style ones."""


class SubNode(m.Node):
    pass


class SlottedNode(m.Node):
    __slots__ = ()


class CountingJob(m.Job):
    def run(self):
        self.runs = getattr(self, "runs", 0) + 1
        return self.runs


def bound_method_in_dict():
    n = m.Node()
    n.get_again = n.get          # bound method -> n -> __dict__ -> bound method
    return [n]


def unbound_method_and_class_in_dict():
    n = SubNode()
    n.unbound = SubNode.get      # an unbound method: refers to the class, not to n
    n.cls, n.me = SubNode, n
    assert n.unbound(n) == 7
    return [n]


def subclass_method_in_dict():
    n = SubNode()
    n.me = n.self
    n.inner = n.self()           # refers into n and keeps it alive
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
    n.f = m.make_defaulted(n)
    assert n.f() is n
    return [n]


def custodian_and_ward_back_reference():
    nurse, ward = m.Node(), m.Node()
    m.hold(nurse, ward)
    ward.back = nurse
    return [nurse, ward]


def keep_alive_chain_in_a_loop():
    a, b, c = m.Node(), m.Node(), m.Node()
    m.hold(a, b)
    m.hold(b, c)
    m.hold(c, a)
    return [a, b, c]


def postcall_ward_refers_to_nurse():
    ward = m.Node()
    nurse = m.adopt(ward, ward.__class__())
    ward.nurse = nurse
    return [ward]


def python_nurse_with_wrapped_ward():
    nurse, ward = Plain(), m.Node()
    m.hold(nurse, ward)
    nurse.cycle = nurse
    return [nurse, ward]


def old_style_nurse_with_wrapped_ward():
    nurse, ward = OldStyle(), m.Node()
    m.hold(nurse, ward)
    nurse.cycle = nurse          # as with a new-style nurse, the ward does not refer back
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
    Local.kept = values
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
    r.it = iter(r)
    r.it.next()                  # 2.7's iterator protocol
    return [r]


def items_referring_into_their_container():
    r = m.Row()
    it = r.refs()
    r.first = next(it)
    r.it = it
    return [r, r.first]


def override_instance_in_a_cycle():
    j = CountingJob()
    assert m.run_job(j) == 1
    j.me, j.bound = j, j.run
    return [j]


CYCLES = [
    bound_method_in_dict,
    unbound_method_and_class_in_dict,
    subclass_method_in_dict,
    slotted_subclass_cycle,
    function_default_refers_to_itself,
    function_default_refers_to_instance_holding_it,
    custodian_and_ward_back_reference,
    keep_alive_chain_in_a_loop,
    postcall_ward_refers_to_nurse,
    python_nurse_with_wrapped_ward,
    old_style_nurse_with_wrapped_ward,
    enum_values_in_cycles,
    enum_subclass_and_its_values,
    subclass_class_object,
    iterator_stored_on_its_container,
    items_referring_into_their_container,
    override_instance_in_a_cycle,
]


class Cycles(unittest.TestCase):
    def test_every_cycle_is_collected(self):
        for make in CYCLES:
            gc.collect()
            nodes = m.live_nodes()
            gc.disable()  # only the explicit collection below may free the cycle
            try:
                # (a list comprehension's variable outlives it in 2.7 and would keep one alive)
                refs = list(map(weakref.ref, make()))
                self.assertTrue(all(r() is not None for r in refs),
                                "%s: a real cycle survives reference counting" % make.__name__)
                gc.collect()
            finally:
                gc.enable()
            self.assertEqual([r() for r in refs], [None] * len(refs), make.__name__)
            self.assertEqual(m.live_nodes(), nodes, make.__name__)
            self.assertEqual(gc.garbage, [], make.__name__)

    def test_repeated_cycles_leave_no_objects_behind(self):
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
        self.assertEqual(m.live_nodes(), nodes)
        self.assertEqual(links(), before)

    def test_links_survive_collection_while_the_nurse_lives(self):
        nurse, ward = m.Node(), m.Node()
        m.hold(nurse, ward)
        ward.back = nurse
        watch = weakref.ref(ward)
        del ward
        for _ in range(3):
            gc.collect()
        self.assertIs(watch().back, nurse)
        del nurse
        gc.collect()
        self.assertIsNone(watch())

    def test_slots_of_subclasses_take_part_in_collection(self):
        class Slotted(m.Node):
            __slots__ = ("a",)

        s = Slotted()
        s.a = s
        watch = weakref.ref(s)
        del s
        gc.collect()
        self.assertIsNone(watch())

    def test_weak_reference_callbacks_on_collected_instances(self):
        called = []
        n = m.Node()
        n.me = n
        r = weakref.ref(n, called.append)
        del n
        gc.collect()
        self.assertEqual(called, [r])
        self.assertIsNone(r())


if __name__ == "__main__":
    unittest.main()
