"""The object layer on Python 2: classic division, the slice fast path, unbound methods, and
the members only Python 2's str and list have (str.decode, list.sort with a comparison)."""
import unittest

import objects_across_versions as m


class SliceRecorder(object):
    """A new-style sequence whose type has the slice entry (from __getslice__ and friends)."""

    def __init__(self):
        self.calls = []

    def __getitem__(self, key):
        self.calls.append(("item", key))
        return "item"

    def __getslice__(self, low, high):
        self.calls.append(("slice", low, high))
        return "slice"

    def __setslice__(self, low, high, value):
        self.calls.append(("setslice", low, high, value))

    def __delslice__(self, low, high):
        self.calls.append(("delslice", low, high))

    def __setitem__(self, key, value):
        self.calls.append(("setitem", key, value))

    def __delitem__(self, key):
        self.calls.append(("delitem", key))


class OnlyGetSlice(object):
    """Has the slice entry but no slice assignment."""

    def __getslice__(self, low, high):
        return (low, high)


MAX = __import__("sys").maxsize


class Division(unittest.TestCase):
    def test_object_division_is_classic(self):
        cases = [(7, 2, 3), (7.0, 2.0, 3.5), (-7, 2, -4), (7L, 2, 3L), (1, 2.0, 0.5)]
        for a, b, expected in cases:
            self.assertEqual(m.divide(a, b), expected)
            self.assertIs(type(m.divide(a, b)), type(expected))
            self.assertEqual(m.divide_in_place(a, b), expected)

    def test_division_errors_propagate(self):
        self.assertRaises(ZeroDivisionError, m.divide, 1, 0)
        self.assertRaises(TypeError, m.divide, "a", 2)

    def test_class_division_answers_to_div_and_truediv(self):
        r = m.ratio(6.0)
        self.assertEqual((r / m.ratio(2.0)).value, 3.0)  # __div__: no true division here
        self.assertEqual((r / 3).value, 2.0)
        self.assertEqual((12.0 / r).value, 2.0)  # __rdiv__
        self.assertEqual(r.__truediv__(m.ratio(3.0)).value, 2.0)
        self.assertEqual(r.__rtruediv__(3.0).value, 0.5)
        self.assertIs(m.ratio.__div__.im_func, m.ratio.__truediv__.im_func)
        self.assertIs(m.ratio.__rdiv__.im_func, m.ratio.__rtruediv__.im_func)
        r /= 2.0  # __idiv__
        self.assertEqual(r.value, 3.0)
        self.assertIs(m.ratio.__idiv__.im_func, m.ratio.__itruediv__.im_func)

    def test_division_names_fall_back_to_not_implemented(self):
        r = m.ratio(2.0)
        for name in ("__div__", "__rdiv__", "__truediv__", "__rtruediv__"):
            self.assertIs(getattr(r, name)("x"), NotImplemented, name)
        self.assertRaisesRegexp(TypeError, "unsupported operand type\\(s\\) for /", lambda: r / "x")

    def test_true_division_under_the_future_import(self):
        namespace = {"m": m}
        exec("from __future__ import division\nresult = (m.ratio(6.0) / m.ratio(4.0)).value",
             namespace)
        self.assertEqual(namespace["result"], 1.5)


class Slices(unittest.TestCase):
    def test_lists_and_strings(self):
        items = [0, 1, 2, 3, 4]
        cases = [((None, None), items), ((1, None), [1, 2, 3, 4]), ((1, 3L), [1, 2]),
                 ((-2, None), [3, 4]), ((None, 2), [0, 1])]
        for (begin, end), expected in cases:
            self.assertEqual(m.get_slice(items, begin, end), expected)
        self.assertEqual(m.get_slice("hello", 1, 3), "el")
        self.assertEqual(m.tail((1, 2, 3)), (2, 3))

    def test_integer_bounds_take_the_slice_entry(self):
        s = SliceRecorder()
        self.assertEqual(m.get_slice(s, 1, 2), "slice")
        self.assertEqual(m.get_slice(s, None, None), "slice")
        self.assertEqual(s.calls, [("slice", 1, 2), ("slice", 0, MAX)])

    def test_other_bounds_take_a_slice_object(self):
        s = SliceRecorder()
        self.assertEqual(m.get_slice(s, 1, "x"), "item")
        self.assertEqual(s.calls, [("item", slice(1, "x", None))])

    def test_assignment_and_deletion(self):
        s = SliceRecorder()
        m.set_slice(s, 1, None, "v")
        m.del_slice(s, None, 4)
        m.set_slice(s, 1.5, None, "w")
        m.del_slice(s, None, "e")
        self.assertEqual(s.calls, [("setslice", 1, MAX, "v"), ("delslice", 0, 4),
                                   ("setitem", slice(1.5, None, None), "w"),
                                   ("delitem", slice(None, "e", None))])
        items = [0, 1, 2, 3]
        m.set_slice(items, 1, 3, ["a"])
        m.del_slice(items, None, 1)
        self.assertEqual(items, ["a", 3])

    def test_slice_entry_without_assignment_reports_the_types_error(self):
        self.assertEqual(m.get_slice(OnlyGetSlice(), 2, None), (2, MAX))
        with self.assertRaises(TypeError) as caught:
            m.set_slice(OnlyGetSlice(), 1, 2, [])
        self.assertIn("OnlyGetSlice", str(caught.exception))


class MethodBinding(unittest.TestCase):
    def test_through_the_class_an_unbound_method(self):
        method = m.ratio.half
        self.assertIsNone(method.im_self)
        self.assertIs(method.im_class, m.ratio)
        self.assertEqual(type(method.im_func).__name__, "function")
        self.assertEqual(method(m.ratio(4.0)), 2.0)
        self.assertRaises(TypeError, method, 4.0)

    def test_through_an_instance_a_bound_method(self):
        r = m.ratio(4.0)
        method = r.half
        self.assertIs(method.im_self, r)
        self.assertIs(method.im_func, m.ratio.half.im_func)
        self.assertEqual(method(), 2.0)


class Descending(list):
    pass


class ClassicMembers(unittest.TestCase):
    def test_str_decode(self):
        rows = [(("abc",), u"abc"), (("\xc3\xa9", "utf-8"), u"\xe9"),
                (("a\xffb", "ascii", "replace"), u"a\ufffdb"), (("a\xffb", "ascii", "ignore"), u"ab")]
        for args, expected in rows:
            result = m.decode(*args)
            self.assertEqual((result, type(result)), (expected, unicode), args)
        self.assertRaises(UnicodeDecodeError, m.decode, "\xff")
        self.assertRaises(LookupError, m.decode, "a", "no such codec")

    def test_list_sort_with_a_comparison_function(self):
        seen = []

        def backwards(a, b):
            seen.append((a, b))
            return cmp(b, a)

        items = [3, 1, 2]
        self.assertIs(m.sort_with(items, backwards), items)  # sorted in place
        self.assertEqual(items, [3, 2, 1])
        self.assertTrue(seen)
        subclass = Descending([2, 3, 1])
        self.assertEqual(m.sort_with(subclass, cmp), [1, 2, 3])
        self.assertRaises(ZeroDivisionError, m.sort_with, [1, 2], lambda a, b: 1 // 0)
        self.assertRaises(TypeError, m.sort_with, [1, 2], 5)


if __name__ == "__main__":
    unittest.main()
