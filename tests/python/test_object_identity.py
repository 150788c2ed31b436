"""One Python object per C++ object: pointer and reference results return the instance Python
already has, and class-typed data members are references into their owner."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import gc
import weakref

import pytest

import object_identity as m


def test_this_and_references_to_it_are_the_instance():
    n = m.Node()
    assert n.self_ref() is n
    assert n.self_lref() is n


def test_a_parent_held_elsewhere_comes_back_as_itself():
    parent, child = m.Node(), m.Node()
    child.set_parent(parent)
    assert child.parent() is parent
    assert parent.parent() is None


@pytest.mark.parametrize("make, views", [
    (m.Both, [m.as_left, m.as_right]),
    (m.Diamond, [m.as_top, m.as_side_b]),
])
def test_base_subobjects_through_multiple_and_virtual_inheritance(make, views):
    obj = make()
    for view in views:
        assert view(obj) is obj


def test_an_object_made_in_cpp_is_one_instance_of_its_most_derived_class():
    right = m.kept_right()
    assert type(right) is m.Both
    assert m.kept_right() is right
    assert m.kept_as_both() is right
    assert right.right == 2 and right.left == 1


def test_an_owned_object_is_found_through_its_base():
    circle = m.make_circle()
    assert type(circle) is m.Circle
    assert m.same_shape(circle) is circle


def test_entries_go_with_their_instances():
    first = m.kept_right()
    key = id(first)
    del first
    gc.collect()
    again = m.kept_right()
    assert type(again) is m.Both and again.left == 1
    # Many instances at recycled addresses: each lookup finds the live one or makes a new one.
    for _ in range(200):
        n = m.Node()
        assert n.self_ref() is n
        del n
    del key


def test_class_members_are_references_into_the_owner():
    n = m.Node()
    n.pos.x = 1.5
    assert n.pos.x == 1.5
    n.pos_property.y = 2.5
    assert n.pos.y == 2.5
    assert n.pos is n.pos
    assert n.fixed.x == 0.0


def test_a_member_reference_keeps_its_owner_alive():
    n = m.Node()
    owner = weakref.ref(n)
    pos = n.pos
    del n
    gc.collect()
    assert owner() is not None
    pos.x = 4.0
    assert owner().pos.x == 4.0
    del pos
    gc.collect()
    assert owner() is None


def test_builtin_members_and_explicit_copies_stay_values():
    n = m.Node()
    assert n.label == "node"
    copy = n.pos_copy
    copy.x = 9.0
    assert n.pos.x == 0.0
    n.pos = copy
    assert n.pos.x == 9.0


class Recorder(m.Visitor):
    def visit(self, node):
        self.seen = node
        node.label = "visited"

    def visit_pointer(self, node):
        self.seen = node
        node.pos.x = 3.0

    def inspect(self, vec):
        self.seen = vec
        vec.x = 99.0


class NodeSubclass(m.Node):
    pass


@pytest.mark.parametrize("make", [m.Node, NodeSubclass])
def test_overrides_receive_the_callers_object(make):
    node, visitor = make(), Recorder()
    m.run_visit(visitor, node)
    assert visitor.seen is node
    assert node.label == "visited"
    m.run_visit_pointer(visitor, node)
    assert visitor.seen is node
    assert node.pos.x == 3.0


def test_a_const_reference_reaches_an_override_as_a_copy():
    node, visitor = m.Node(), Recorder()
    assert m.run_inspect(visitor, node) == 0.0
    assert visitor.seen.x == 99.0
