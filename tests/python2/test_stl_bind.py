"""Containers bound as classes under Python 2: slices with and without a step (2.7 makes slice
objects for classes without __getslice__), str keys, pickling with protocol 2."""
import pickle
import unittest

import stl_bind as m


class BoundVector(unittest.TestCase):
    def test_sequence_protocol(self):
        v = m.IntVector([1, 2, 3])
        self.assertEqual((len(v), v[0], v[-1], list(v[1:]), list(v[::-1])),
                         (3, 1, 3, [2, 3], [3, 2, 1]))
        v.extend([4L, 5])
        v[1:3] = [7, 8, 9]
        self.assertEqual(list(v), [1, 7, 8, 9, 4, 5])
        del v[0]
        del v[::-2]
        self.assertEqual(list(v), [8, 4])
        self.assertEqual(repr(m.IntVector([1, 2])), "IntVector[1, 2]")
        self.assertEqual(m.IntVector([1]), m.IntVector([1]))

    def test_refusals_leave_the_vector_alone(self):
        cases = [(lambda v: v[3], IndexError), (lambda v: v.pop(7), IndexError),
                 (lambda v: v.__setitem__(slice(None, None, 2), [1]), ValueError),
                 (lambda v: v.append("x"), TypeError), (lambda v: v.append(2 ** 70), OverflowError)]
        for op, error in cases:
            v = m.IntVector([1, 2, 3])
            self.assertRaises(error, op, v)
            self.assertEqual(list(v), [1, 2, 3])

    def test_reference_semantics_and_pickling(self):
        v = m.IntVector([1, 2])
        m.double_in_place(v)
        self.assertEqual(list(v), [2, 4])
        self.assertEqual((m.total(v), m.total([1, 2L, 3])), (6, 6))
        for protocol in (0, 1, 2):
            copy = pickle.loads(pickle.dumps(v, protocol))
            self.assertIs(type(copy), m.IntVector)
            self.assertEqual(copy, v)


class BoundMap(unittest.TestCase):
    def test_mapping_with_str_keys(self):
        w = m.Weights({"a": 1.5})
        w["b"] = 2
        self.assertEqual(sorted(w.keys()), ["a", "b"])
        self.assertIs(type(list(w.keys())[0]), str)
        self.assertEqual(w["b"], 2.0)
        self.assertRaises(KeyError, lambda: w["zz"])
        self.assertRaises(TypeError, w.__setitem__, u"c", 1.0)


if __name__ == "__main__":
    unittest.main()
