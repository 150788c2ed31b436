"""Overrides from Python and iteration over C++ containers under Python 2 (new-style classes,
super() with arguments, the iterator protocol's next method)."""
import gc
import sys
import weakref
import unittest

import callsupport_classes as m


class PyShape(m.Shape):
    def area(self):
        return 4.0

    def name(self):
        return "py " + super(PyShape, self).name()


def filled_bag(n):
    b = m.Bag()
    for i in range(n):
        b.add(i)
    return b


class Overrides(unittest.TestCase):
    def test_python_override_called_from_cpp(self):
        s = PyShape()
        self.assertEqual(m.area_of(s), 4.0)
        self.assertEqual(m.describe(s), "py shape:4")
        self.assertEqual(s.describe(), "py shape:4")

    def test_override_kept_by_another_cpp_object(self):
        canvas, s = m.Canvas(), PyShape()
        watch = weakref.ref(s)
        canvas.set(s)
        del s
        gc.collect()
        self.assertIsNotNone(watch())
        self.assertEqual(canvas.area(), 4.0)
        self.assertIs(canvas.get(), watch())

    def test_without_override_pure_virtual_raises(self):
        self.assertRaisesRegexp(RuntimeError, "Pure virtual", m.area_of, m.Shape())

    def test_cpp_walks_a_python_iterable(self):
        class Tri(m.Shape):
            def area(self):
                return 0.5

        self.assertEqual(m.total_area([PyShape(), Tri(), m.the_square()]), 13.5)
        self.assertEqual(m.total_area(s for s in [Tri(), Tri()]), 1.0)
        self.assertRaisesRegexp(TypeError, "str", m.total_area, [Tri(), "not a shape"])
        self.assertRaisesRegexp(TypeError, "'int' object is not iterable", m.total_area, 3)


class Iterators(unittest.TestCase):
    def test_iteration_protocol_uses_next(self):
        b = filled_bag(3)
        it = iter(b)
        self.assertIs(iter(it), it)
        self.assertTrue(hasattr(type(it), "next"))
        self.assertEqual(it.next(), 0)
        self.assertEqual(list(it), [1, 2])
        self.assertRaises(StopIteration, next, it)
        self.assertEqual(list(b), [0, 1, 2])
        self.assertEqual(list(b.values()), [0, 1, 2])
        self.assertEqual(list(m.Bag()), [])

    def test_iterator_keeps_its_container_alive(self):
        gc.collect()
        live = m.live_bags()
        b = filled_bag(4)
        it = iter(b)
        self.assertEqual(next(it), 0)
        del b
        gc.collect()
        self.assertEqual(m.live_bags(), live + 1)
        self.assertEqual(list(it), [1, 2, 3])
        del it
        gc.collect()
        self.assertEqual(m.live_bags(), live)

    def test_iteration_leaves_reference_counts_alone(self):
        b = filled_bag(5)
        before = sys.getrefcount(b)
        for _ in range(3):
            self.assertEqual(sum(b), 10)
        self.assertEqual(sys.getrefcount(b), before)

    def test_bad_iteration_input(self):
        self.assertRaises(TypeError, m.Bag.__iter__, 5)
        it = iter(filled_bag(1))
        self.assertRaises(TypeError, type(it).next, 5)
        self.assertRaisesRegexp(RuntimeError, "cannot be instantiated", type(it))
        self.assertEqual(list(it), [0])


if __name__ == "__main__":
    unittest.main()
