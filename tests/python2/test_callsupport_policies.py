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


class Chains(unittest.TestCase):
    def test_composed_links_form_a_chain(self):
        # both(factory, a): the result keeps a alive, and a keeps factory alive.
        a = Obj()

        def factory(x):
            return Obj(x)

        watch_factory, watch_a = weakref.ref(factory), weakref.ref(a)
        result = m.both(factory, a)
        self.assertEqual(result.args, (a,))
        del factory, a
        self.assertTrue(alive(watch_a) and alive(watch_factory))
        del result
        self.assertFalse(alive(watch_a) or alive(watch_factory))

    def test_link_made_before_a_raising_body_stays(self):
        nurse, patient = OldStyle(), Obj()
        watch = weakref.ref(patient)
        self.assertRaisesRegexp(ValueError, "body raised", m.hold_then_raise, nurse, patient)
        del patient
        self.assertTrue(alive(watch))
        del nurse
        self.assertFalse(alive(watch))


class NursesWithoutWeakReferences(unittest.TestCase):
    def test_before_the_call_nothing_runs(self):
        # 2.7's int, long, str, unicode, tuple, list and dict take no weak references.
        for nurse in (1, 1L, "text", u"text", (1, 2), [1], {}):
            patient, log = Obj(), []
            before = sys.getrefcount(patient)
            self.assertRaisesRegexp(TypeError, "weak reference", m.hold, nurse, patient, log)
            self.assertEqual(log, [], "the body does not run when the link cannot be made")
            self.assertEqual(sys.getrefcount(patient), before)

    def test_after_the_call_the_result_is_released(self):
        made = []

        def factory():
            o = OldStyle()
            made.append(weakref.ref(o))
            return o

        patient = Obj()
        before = sys.getrefcount(patient)
        self.assertRaisesRegexp(TypeError, "weak reference", m.kept_by, factory, 5L)
        self.assertEqual(len(made), 1)
        self.assertFalse(alive(made[0]), "the result is released")
        self.assertRaisesRegexp(TypeError, "weak reference", m.made_from, lambda: u"x", patient)
        self.assertEqual(sys.getrefcount(patient), before)


if __name__ == "__main__":
    unittest.main()
