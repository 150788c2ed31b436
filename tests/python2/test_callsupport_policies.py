"""Lifetime links of call policies under Python 2 (new-style nurses, as old-style instances
are a different type)."""
import gc
import sys
import weakref
import unittest

import callsupport_policies as m


class Obj(object):
    def __init__(self, *args):
        self.args = args


class OldStyle:
    pass


def alive(ref):
    gc.collect()
    return ref() is not None


class KeepAlive(unittest.TestCase):
    def test_argument_kept_alive_by_argument(self):
        for call in ("hold", "hold_after"):
            for nurse_type in (Obj, OldStyle):
                nurse, patient, log = nurse_type(), Obj(), []
                before = sys.getrefcount(patient)
                watch = weakref.ref(patient)
                if call == "hold":
                    m.hold(nurse, patient, log)
                else:
                    m.hold_after(patient, nurse, log)
                self.assertEqual(log, ["ran"])
                self.assertEqual(sys.getrefcount(patient), before + 1)
                del patient
                self.assertTrue(alive(watch))
                del nurse
                self.assertFalse(alive(watch))

    def test_result_keeps_argument_alive(self):
        patient = Obj()
        before = sys.getrefcount(patient)
        result = m.made_from(Obj, patient)
        self.assertIs(type(result), Obj)
        self.assertEqual(sys.getrefcount(patient), before + 1)
        del result
        self.assertEqual(sys.getrefcount(patient), before)

    def test_argument_keeps_result_alive(self):
        nurse = Obj()
        watch = weakref.ref(m.kept_by(Obj, nurse))
        self.assertTrue(alive(watch))
        del nurse
        self.assertFalse(alive(watch))


if __name__ == "__main__":
    unittest.main()
