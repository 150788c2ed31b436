"""Deallocation of wrapped instances that runs code under Python 2: C++ destructors calling
virtual functions, __del__ methods (which keep a cycle out of 2.7's collector, in gc.garbage),
weak-reference callbacks, and held objects that release Python objects."""
import gc
import unittest
import weakref

import deallocation as m


class Closing(m.Closer):
    calls = 0

    def close(self):
        Closing.calls += 1


class Finalized(m.Closer):
    seen = []
    kept = []

    def __del__(self):
        Finalized.seen.append(self.value())   # the C++ object is still there
        if getattr(self, "resurrect", False):
            self.resurrect = False
            Finalized.kept.append(self)


class Payload:
    """Old-style: its weak references work as those of new-style objects."""


class Deallocation(unittest.TestCase):
    def setUp(self):
        gc.collect()
        self.counts = m.live_closers(), m.live_keepers()

    def tearDown(self):
        gc.collect()
        self.assertEqual((m.live_closers(), m.live_keepers()), self.counts,
                         "every C++ object was destroyed exactly once")

    def test_an_override_looked_up_from_the_destructor_finds_none(self):
        before, calls = m.default_closes(), Closing.calls
        for _ in range(100):
            c = Closing()
            m.close_it(c)            # the override while the instance lives
            del c
        self.assertEqual(Closing.calls - calls, 100)
        self.assertEqual(m.default_closes() - before, 100)

    def test_unbound_override_called_from_python_is_the_python_method(self):
        c = Closing()
        calls = Closing.calls
        Closing.close(c)
        self.assertEqual(Closing.calls, calls + 1)
        self.assertRaises(TypeError, Closing.close, m.Closer())   # unbound: self must be a Closing

    def test_a_destructor_override_in_a_cycle_is_collected(self):
        before = m.default_closes()
        c = Closing()
        c.me = c
        del c
        gc.collect()
        self.assertEqual(m.default_closes() - before, 1)

    def test_a_finalizer_sees_the_cxx_object_and_may_resurrect_it(self):
        del Finalized.seen[:]
        f = Finalized()
        del f
        self.assertEqual(Finalized.seen, [7])
        f = Finalized()
        f.resurrect = True
        del f
        self.assertEqual(Finalized.seen, [7, 7])
        revived = Finalized.kept.pop()
        self.assertEqual(revived.value(), 7)   # resurrected by __del__: still whole
        del revived
        gc.collect()

    def test_a_finalizer_in_a_cycle_is_left_in_gc_garbage_whole(self):
        f = Finalized()
        f.me = f
        del f
        gc.collect()
        try:
            self.assertEqual(len(gc.garbage), 1)
            kept = gc.garbage[0]
            self.assertIs(type(kept), Finalized)
            self.assertEqual(kept.value(), 7)
        finally:
            for kept in gc.garbage:
                kept.me = None
            del gc.garbage[:], kept

    def test_weak_reference_callbacks_run_after_the_cxx_objects_are_gone(self):
        seen = []
        c = Closing()
        ref = weakref.ref(c, lambda r: seen.append((r(), m.live_closers())))
        alive = m.live_closers()
        del c
        self.assertEqual(seen, [(None, alive - 1)])
        self.assertIsNone(ref())

    def test_python_code_run_by_a_holder_destructor_may_touch_the_instance(self):
        for keep in (False, True):
            kept = []
            k = m.Keeper()
            to_keeper = weakref.ref(k)
            payload = Payload()

            def callback(_):
                target = to_keeper()
                if keep and target is not None:
                    kept.append(target)

            hook = weakref.ref(payload, callback)
            k.keep(payload)
            del payload
            del k
            gc.collect()
            self.assertIsNone(hook())
            if keep:
                self.assertEqual(len(kept), 1, "the callback found the keeper alive and kept it")
                revived = kept.pop()
                self.assertRaises(TypeError, revived.keep, 1)   # no C++ object: refused
                del revived
                gc.collect()
            self.assertIsNone(to_keeper())

    def test_a_finalizer_that_closes_from_python(self):
        class Both(m.Closer):
            def close(self):
                pass

            def __del__(self):
                m.close_it(self)     # the override, from the finalizer

        before = m.default_closes()
        for _ in range(10):
            Both()
        gc.collect()
        self.assertEqual(m.default_closes() - before, 10)


if __name__ == "__main__":
    unittest.main()
