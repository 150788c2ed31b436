"""Pickling of wrapped instances under Python 2, protocols 0 to 2."""
import copy
import pickle
import unittest

import classes_pickle as m

PROTOCOLS = range(0, pickle.HIGHEST_PROTOCOL + 1)


def round_trip(obj, protocol):
    return pickle.loads(pickle.dumps(obj, protocol))


class Pickling(unittest.TestCase):
    def test_protocols_0_to_2_exist(self):
        self.assertEqual(list(PROTOCOLS), [0, 1, 2])

    def test_init_args(self):
        for protocol in PROTOCOLS:
            p = round_trip(m.point(1.5, -2), protocol)
            self.assertIs(type(p), m.point)
            self.assertEqual((p.x, p.y), (1.5, -2))

    def test_init_args_and_state(self):
        for protocol in PROTOCOLS:
            a = m.account("ada")
            a.balance = 120
            b = round_trip(a, protocol)
            self.assertEqual((b.owner, b.balance), ("ada", 120))

    def test_state_that_manages_the_dictionary(self):
        for protocol in PROTOCOLS:
            t = m.tally()
            t.count = 7
            t.note = "kept"
            u = round_trip(t, protocol)
            self.assertEqual((u.count, u.note), (7, "kept"))

    def test_copy(self):
        p = copy.deepcopy(m.point(3, 4))
        self.assertEqual((p.x, p.y), (3, 4))


if __name__ == "__main__":
    unittest.main()
