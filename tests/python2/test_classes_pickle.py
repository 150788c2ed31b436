"""Pickling of wrapped instances under Python 2, protocols 0 to 2, through pickle and cPickle."""
import copy
import cPickle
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


class Refusals(unittest.TestCase):
    NOT_ENABLED = ('^Pickling of "classes_pickle.%s" instances is not enabled '
                   '\\(https://quorl.example/python/pickling\\)$')

    def dumps_everywhere(self, obj):
        for module in (pickle, cPickle):
            for protocol in PROTOCOLS:
                yield (module.__name__, protocol), lambda: module.dumps(obj, protocol)

    def test_not_enabled_names_the_class_with_every_protocol(self):
        for how, dump in self.dumps_everywhere(m.sealed()):
            with self.assertRaises(RuntimeError) as caught:
                dump()
            self.assertRegexpMatches(str(caught.exception), self.NOT_ENABLED % "sealed")
            self.assertIs(type(caught.exception.args[0]), str, how)

    def test_instance_flag_shadows_the_class_flag(self):
        p = m.point(1, 2)
        p.__safe_for_unpickling__ = False
        for how, dump in self.dumps_everywhere(p):
            self.assertRaisesRegexp(RuntimeError, self.NOT_ENABLED % "point", dump)

    def test_getstate_without_managing_a_non_empty_dictionary(self):
        c = m.careless()
        self.assertEqual(round_trip(c, 0).n, 5)
        c.extra = 1
        for how, dump in self.dumps_everywhere(c):
            self.assertRaisesRegexp(
                RuntimeError, "^Incomplete pickle support \\(__getstate_manages_dict__ not set\\)$",
                dump)

    def test_reduce_results(self):
        self.assertEqual(m.bag().__reduce__(), (m.bag, ()))
        b = m.bag()
        b.k = 1
        self.assertIs(b.__reduce__()[2], b.__dict__)
        self.assertEqual(m.point(1, 2).__reduce__(), (m.point, (1.0, 2.0)))
        self.assertEqual(m.careless().__reduce__(), (m.careless, (), (5,)))
        self.assertEqual(round_trip(b, 0).k, 1)


if __name__ == "__main__":
    unittest.main()
