"""class_<T> under Python 2: construction, methods as unbound and bound methods, data members,
properties, operators, and Python subclasses (whose deallocation releases their class once)."""
import gc
import math
import sys
import unittest

import classes_basic as m


def live():
    gc.collect()
    c = m.counts()
    return c // 1000000 - c % 1000000


class Point(m.point):
    def twice_norm(self):
        return 2 * self.norm()


class ClassObject(unittest.TestCase):
    def test_class_and_instance_types(self):
        self.assertEqual(len(m.point.__bases__), 1)
        base = m.point.__bases__[0]
        self.assertEqual((base.__name__, base.__module__), ("instance", "Quorl.Python"))
        self.assertEqual(type(m.point).__name__, "class")
        self.assertEqual(m.point.__module__, "classes_basic")
        self.assertEqual(m.point.__doc__, "A point in the plane.")
        self.assertIs(type(m.point.__name__), str)

    def test_nested_class_and_enumeration(self):
        self.assertEqual(m.point.nested().level, 1)
        self.assertEqual(m.point.side.left, 0)
        self.assertIs(m.point.left, m.point.side.left)


class Construction(unittest.TestCase):
    def test_keywords_and_defaults(self):
        self.assertEqual((m.point(1, 2).x, m.point(1, 2).y), (1, 2))
        self.assertEqual(m.point(3).y, 0.0)
        p = m.point(y=5, x=4L)
        self.assertEqual((p.x, p.y), (4, 5))

    def test_wrong_arguments_are_argument_errors(self):
        for args, kwargs in [(("a", 1), {}), ((), {}), ((1, 2, 3), {}), ((1,), {"z": 2})]:
            with self.assertRaises(TypeError) as caught:
                m.point(*args, **kwargs)
            self.assertEqual(type(caught.exception).__name__, "ArgumentError")

    def test_a_throwing_constructor_leaks_nothing(self):
        before = live()
        self.assertRaisesRegexp(ValueError, "negative", m.throws_in_constructor, -1)
        self.assertEqual(live(), before)

    def test_no_init_classes_refuse_instantiation(self):
        for name in ("sealed", "borrowed_thing"):
            self.assertRaisesRegexp(RuntimeError, "^This class cannot be instantiated from Python$",
                                    getattr(m, name))


class Methods(unittest.TestCase):
    def test_methods_through_the_class_are_unbound(self):
        self.assertIsNone(m.point.norm.im_self)
        self.assertEqual(m.point.norm(m.point(3, 4)), 5.0)
        # Python 2's own check of the first argument comes before the C++ signature match.
        self.assertRaisesRegexp(TypeError, "must be called with point instance", m.point.norm, 5)
        self.assertRaises(TypeError, m.point.norm, m.counted(1))

    def test_member_functions_free_functions_and_lambdas(self):
        p = m.point(3, 4)
        self.assertEqual(p.norm(), 5.0)
        p.scale(2)
        self.assertEqual((p.x, p.y), (6, 8))
        self.assertEqual(p.dot(m.point(1, 1)), 14)
        self.assertEqual((p.swapped().x, p.swapped().y), (8, 6))
        self.assertIn("Distance from the origin.", m.point.norm.__doc__)
        self.assertIs(type(m.point.norm.__doc__), str)

    def test_data_members_and_properties(self):
        p = m.point(1, 2)
        p.x = 10
        self.assertEqual(p.norm(), math.hypot(10, 2))
        p.y = 3
        self.assertEqual((p.y, p.y_read_only, p.length), (3, 3, math.hypot(10, 3)))
        self.assertRaises(AttributeError, setattr, p, "y_read_only", 1)
        self.assertRaises(TypeError, setattr, p, "x", "text")
        self.assertEqual(m.point.length.__doc__, "The norm.")

    def test_static_members(self):
        self.assertEqual(m.point.dimensions, 2)
        self.assertEqual(m.point.origin().x, 0)
        self.assertEqual(m.point.kind, "plane")

    def test_operators(self):
        p, q = m.point(1, 2), m.point(3, 5)
        self.assertEqual(((p + q).x, (q - p).y), (4, 3))
        self.assertEqual(((p * 2.0).x, (2.0 * p).y), (2, 4))
        self.assertEqual((-p).x, -1)
        self.assertTrue(p == m.point(1, 2))
        self.assertTrue(p < q)
        self.assertIs(type(str(p)), str)


class InstanceSize(unittest.TestCase):
    def test_the_class_attribute_is_an_int(self):
        self.assertIs(type(m.point.__instance_size__), int)
        self.assertGreater(m.point.__instance_size__, 0)

    def test_storage_follows_the_attribute_read_as_python_2_reads_an_int(self):
        size = m.point.__instance_size__
        with_storage = sys.getsizeof(m.point(1, 2))
        without_storage = with_storage - size
        # (value assigned, bytes of storage): anything unusable or negative means none.
        rows = [(0, 0), (0L, 0), (long(size), size), (8, 8), (-5, 0), ("text", 0), (None, 0),
                (2 ** 100, 0), (2.5, 2)]
        try:
            for value, storage in rows:
                m.point.__instance_size__ = value
                p = m.point(3, 4)
                self.assertEqual(sys.getsizeof(p), without_storage + storage, repr(value))
                self.assertEqual(p.norm(), 5.0)
        finally:
            m.point.__instance_size__ = size
        self.assertEqual(sys.getsizeof(m.point(1, 2)), with_storage)


class Subclasses(unittest.TestCase):
    def test_python_subclass_with_super_and_attributes(self):
        p = Point(3, 4)
        self.assertEqual(p.twice_norm(), 10.0)
        p.tag = "t"
        self.assertEqual(p.tag, "t")
        self.assertIsInstance(p, m.point)
        self.assertEqual(m.point(0, 0).dot(p), 0)

    def test_instances_dying_release_their_class_once(self):
        for cls in (m.point, Point):
            before = sys.getrefcount(cls)
            items = [cls(1, 2) for _ in range(5)]
            self.assertEqual(sys.getrefcount(cls), before + 5)
            del items
            gc.collect()
            self.assertEqual(sys.getrefcount(cls), before)
        before = sys.getrefcount(Point)
        Point.__new__(Point)
        self.assertEqual(sys.getrefcount(Point), before)


class Finalisers(unittest.TestCase):
    """A "__del__" assigned after the class was made runs on deallocation, on the wrapped class
    and on Python subclasses alike, and may resurrect the object with its C++ object whole."""

    def setUp(self):
        self.seen, self.kept = [], []

    def tearDown(self):
        for cls in (m.counted, Counted):
            if "__del__" in cls.__dict__:
                del cls.__del__
        del self.kept[:]
        gc.collect()

    def finaliser(self, keep):
        def __del__(obj):
            self.seen.append(obj.get())
            if keep:
                self.kept.append(obj)
        return __del__

    def test_finaliser_assigned_later_runs_and_may_resurrect(self):
        # (class the method is assigned to, class of the dying object)
        for owner, cls in [(m.counted, m.counted), (Counted, Counted), (m.counted, Counted)]:
            for keep in (False, True):
                before = live()
                owner.__del__ = self.finaliser(keep)
                obj = cls(5)
                del obj
                self.assertEqual(self.seen, [5], (owner, cls, keep))
                if keep:
                    self.assertEqual(len(self.kept), 1)
                    self.assertEqual(self.kept[0].get(), 5, "resurrected whole")
                    self.assertEqual(live(), before + 1)
                del owner.__del__
                del self.seen[:], self.kept[:]
                self.assertEqual(live(), before, (owner, cls, keep))

    def test_a_finaliser_removed_again_no_longer_runs(self):
        m.counted.__del__ = self.finaliser(False)
        del m.counted.__del__
        m.counted(1)
        Counted(2)
        self.assertEqual(self.seen, [])

    def test_a_failing_finaliser_is_reported_not_raised(self):
        def __del__(obj):
            raise ValueError("in __del__")
        m.counted.__del__ = __del__
        before = live()
        stderr, sys.stderr = sys.stderr, Sink()
        try:
            m.counted(3)
        finally:
            sink, sys.stderr = sys.stderr, stderr
        self.assertRegexpMatches(sink.text, r"^Exception ValueError: .*in __del__.* ignored")
        self.assertEqual(live(), before)


class Counted(m.counted):
    pass


class Sink(object):
    def __init__(self):
        self.text = ""

    def write(self, text):
        self.text += text


if __name__ == "__main__":
    unittest.main()
