"""Old-style classes and their instances: functions bound into an old-style class (its own
dictionary, overloads, operators, methods bound and unbound), old-style instances sliced and
iterated from C++ and offered to the built-in converters and to wrapped classes, and old-style
classes among the bases of Python subclasses of wrapped classes."""
# Python 2 only: Python 3 has no old-style classes.
# needs: python2
import gc
import sys
import types
import unittest

import boundary_errors as iteration
import classes_basic as classes
import convert as c
import objects_across_versions as m

NO_RVALUE = "No registered converter was able to produce a C\\+\\+ rvalue of type %s"


def old_style_class():
    class Old:
        factor = 3

        def scaled(self, x):  # replaced by the C++ overloads, not chained with them
            return "python"

    m.bind_methods(Old)
    return Old


class Binding(unittest.TestCase):
    def setUp(self):
        self.Old = old_style_class()
        self.assertIs(type(self.Old), types.ClassType)

    def test_functions_land_in_the_class_dictionary_as_methods(self):
        for name in ("scaled", "__add__", "plain"):
            f = self.Old.__dict__[name]
            self.assertEqual(type(f).__name__, "function", name)
            self.assertEqual(type(f).__module__, "Quorl.Python", name)
            self.assertIs(f.__class__, type(f), "a method shows its own type")
            self.assertEqual((f.__name__, f.__module__), (name, "Old"))

    def test_methods_through_instances_and_through_the_class(self):
        o = self.Old()
        bound, unbound = o.scaled, self.Old.scaled
        self.assertIsInstance(bound, types.MethodType)
        self.assertIs(bound.im_self, o)
        self.assertIsNone(unbound.im_self)
        self.assertIs(unbound.im_class, self.Old)
        self.assertIs(bound.im_func, self.Old.__dict__["scaled"])
        cases = [(bound, (2,), 6), (bound, ("a",), "a!"), (unbound, (o, 4), 12),
                 (self.Old.__dict__["plain"], (), 1)]
        for method, args, expected in cases:
            self.assertEqual(method(*args), expected, args)
        self.assertRaisesRegexp(TypeError, "must be called with Old instance", unbound, 4)
        self.assertRaisesRegexp(TypeError, "^Python argument types in\n    Old.plain\\(instance\\)",
                                o.plain)

    def test_overloads_chain_newest_first_replacing_the_python_method(self):
        with self.assertRaises(TypeError) as caught:
            self.Old().scaled(1.5)
        text = str(caught.exception)
        self.assertEqual(type(caught.exception).__name__, "ArgumentError")
        self.assertRegexpMatches(text, "^Python argument types in\n    Old.scaled\\(instance, float\\)")
        self.assertLess(text.index("std::string)"), text.index("int)"))
        self.assertEqual(text.count("scaled("), 3)  # the call line and the two C++ overloads
        self.assertIn("Times the factor.", self.Old.scaled.__doc__)

    def test_binary_operator_falls_back_to_not_implemented(self):
        o = self.Old()
        self.assertEqual(o + 1, 4)
        self.assertIs(o.__add__("x"), NotImplemented)
        self.assertRaisesRegexp(TypeError, "unsupported operand", lambda: o + "x")

    def test_binding_again_chains_onto_what_the_class_holds(self):
        m.bind_methods(self.Old)
        with self.assertRaises(TypeError) as caught:
            self.Old().scaled(1.5)
        self.assertEqual(str(caught.exception).count("scaled("), 5)
        self.assertEqual(self.Old().scaled(2), 6)


class OldSequence:
    def __getitem__(self, index):
        if index < 3:
            return index * 10
        raise IndexError(index)


class OldIterable:
    def __iter__(self):
        return iter([1, 2])


class OldNothing:
    pass


class OldNumber:
    def __int__(self):
        return 3

    def __long__(self):
        return 3L

    def __float__(self):
        return 3.0

    def __str__(self):
        return "3"

    def __nonzero__(self):
        return True


class OldRecorder:
    """Slices by __getslice__ and friends, items and slice objects by __getitem__ and friends."""

    def __init__(self):
        self.calls = []

    def __getslice__(self, low, high):
        self.calls.append(("slice", low, high))
        return "slice"

    def __setslice__(self, low, high, value):
        self.calls.append(("setslice", low, high, value))

    def __delslice__(self, low, high):
        self.calls.append(("delslice", low, high))

    def __getitem__(self, key):
        self.calls.append(("item", key))
        return "item"

    def __setitem__(self, key, value):
        self.calls.append(("setitem", key, value))

    def __delitem__(self, key):
        self.calls.append(("delitem", key))


class OldItemsOnly:
    def __init__(self):
        self.calls = []

    def __getitem__(self, key):
        self.calls.append(("item", key))
        return "item"

    def __setitem__(self, key, value):
        self.calls.append(("setitem", key, value))


class Slices(unittest.TestCase):
    """Old-style instances have the slice entry of their type; it finds the instance's methods
    as Python 2's own o[a:b] does."""

    def test_through_the_slice_methods_or_a_slice_object(self):
        o = OldRecorder()
        self.assertEqual(m.get_slice(o, 1, 2), "slice")
        self.assertEqual(m.get_slice(o, None, None), "slice")
        self.assertEqual(m.get_slice(o, 1, "x"), "item")
        m.set_slice(o, 1, None, "v")
        m.del_slice(o, None, 4)
        m.set_slice(o, 1.5, None, "w")
        m.del_slice(o, None, "e")
        MAX = sys.maxsize
        self.assertEqual(o.calls, [
            ("slice", 1, 2), ("slice", 0, MAX), ("item", slice(1, "x", None)),
            ("setslice", 1, MAX, "v"), ("delslice", 0, 4),
            ("setitem", slice(1.5, None, None), "w"), ("delitem", slice(None, "e", None))])

    def test_without_slice_methods_the_items_get_a_slice(self):
        o = OldItemsOnly()
        self.assertEqual((m.get_slice(o, 1, 2), m.tail(o)), ("item", "item"))
        m.set_slice(o, 0, 1, "z")
        self.assertEqual(o.calls, [("item", slice(1, 2, None)), ("item", slice(1, sys.maxsize)),
                                   ("setitem", slice(0, 1, None), "z")])
        for operation in (lambda: m.get_slice(OldNothing(), 1, 2),
                          lambda: m.set_slice(OldNothing(), 1, 2, [])):
            self.assertRaisesRegexp(AttributeError, "OldNothing instance has no attribute",
                                    operation)


class OldBase:
    def hello(self):
        return "old"

    def norm(self):
        return "old norm"


class WrappedFirst(classes.point, OldBase):
    pass


class OldFirst(OldBase, classes.point):
    pass


class MixedBases(unittest.TestCase):
    """A Python subclass of a wrapped class may also derive from an old-style class."""

    def test_lookup_order_isinstance_and_issubclass(self):
        rows = [(WrappedFirst, 5.0), (OldFirst, "old norm")]
        for cls, norm in rows:
            o = cls(3, 4)
            self.assertEqual((o.norm(), o.hello()), (norm, "old"), cls)
            self.assertTrue(isinstance(o, OldBase) and isinstance(o, classes.point))
            self.assertTrue(issubclass(cls, OldBase) and issubclass(cls, classes.point))
            self.assertEqual(classes.point(1, 1).dot(o), 7.0)  # the held C++ point
            self.assertIs(type(cls), type(classes.point))
        self.assertFalse(issubclass(OldBase, classes.point))
        self.assertFalse(isinstance(OldBase(), classes.point))

    def test_instances_dying_release_their_class_once(self):
        for cls in (WrappedFirst, OldFirst):
            before = sys.getrefcount(cls)
            items = [cls(1, 2) for _ in range(3)]
            del items
            gc.collect()
            self.assertEqual(sys.getrefcount(cls), before, cls)


class Instances(unittest.TestCase):
    def test_iterated_from_cpp_as_iter_would(self):
        self.assertEqual(iteration.sum_items(OldIterable()), 3)
        self.assertEqual(iteration.sum_items(OldSequence()), 30)  # the sequence protocol
        self.assertRaisesRegexp(TypeError, "iteration over non-sequence", iteration.sum_items,
                                OldNothing())

    def test_refused_by_the_builtin_converters_whatever_they_define(self):
        # An old-style instance has a number table but is neither int nor long nor str.
        rows = [(c.to_int, "int"), (c.to_long_long, "long long"), (c.to_unsigned_int,
                                                                   "unsigned int"),
                (c.to_double, "double"), (c.to_bool, "bool"), (c.to_string, "std::string"),
                (c.to_char, "char"), (c.to_wstring, "std::wstring")]
        for function, name in rows:
            self.assertRaisesRegexp(TypeError, NO_RVALUE % name + " from this Python object of "
                                    "type instance$", function, OldNumber())

    def test_not_taken_for_a_wrapped_class(self):
        with self.assertRaises(TypeError) as caught:
            classes.point(1, 2).dot(OldNumber())
        self.assertEqual(type(caught.exception).__name__, "ArgumentError")
        self.assertIn("point.dot(point, instance)", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
