"""Ownership across the boundary under Python 2: std::unique_ptr results and parameters, with
int and long values alike."""
import gc
import unittest

import ownership as m


class Ownership(unittest.TestCase):
    def setUp(self):
        gc.collect()
        self.start = m.counts()

    def delta(self):
        gc.collect()
        c, d = m.counts()
        return c - self.start[0], d - self.start[1]

    def test_unique_ptr_result_gives_python_ownership(self):
        for value in (3, 3L):
            b = m.make_base(value)
            self.assertIs(type(b), m.Base)
            self.assertEqual(b.value, 3)
            self.assertIs(type(b.value), int)
            del b
        self.assertEqual(self.delta(), (2, 2))

    def test_polymorphic_result_comes_back_as_the_most_derived_class(self):
        d = m.make_derived_as_base(4)
        self.assertIs(type(d), m.Derived)
        self.assertEqual(d.kind(), "derived")
        self.assertIs(type(d.kind()), str)
        del d
        self.assertEqual(self.delta(), (1, 1))

    def test_null_unique_ptr_is_none(self):
        self.assertIsNone(m.make_null())
        self.assertEqual(m.consume(None), -1)

    def test_unique_ptr_parameter_takes_ownership(self):
        for make in (m.make_base, m.Base):
            b = make(5)
            self.assertEqual(m.consume(b), 5)
            self.assertEqual(self.delta()[1], self.delta()[0])  # destroyed by the function
            self.assertRaisesRegexp(TypeError, "did not match", getattr, b, "value")
            self.assertRaisesRegexp(TypeError, r"argument 1: its C\+\+ object was moved out",
                                    m.consume, b)
            del b
        self.assertEqual(self.delta(), (2, 2))  # nothing destroyed twice

    def test_unbound_method_on_an_emptied_instance_is_refused(self):
        b = m.Base(2)
        m.consume(b)
        self.assertRaisesRegexp(TypeError, "did not match", m.Base.kind, b)

    def test_object_kept_by_cpp_outlives_its_python_instance(self):
        m.keep(m.make_base(7))
        self.assertEqual(m.kept_value(), 7)
        self.assertEqual(self.delta(), (1, 0))
        m.drop_kept()
        self.assertEqual(self.delta(), (1, 1))

    def test_derived_instance_created_in_python_hands_its_object_over(self):
        # Held as unique_ptr<Derived>; Base's destructor is virtual.
        d = m.Derived(1)
        self.assertTrue(m.owns(d))
        self.assertEqual(m.consume(d), 1)
        self.assertFalse(m.owns(d))
        self.assertRaisesRegexp(TypeError, "it owns no C\\+\\+ object to hand over", m.consume, d)

    def test_objects_that_cannot_be_handed_over_are_refused(self):
        self.assertRaisesRegexp(TypeError, "a base without a virtual destructor",
                                m.consume_plain, m.PlainDerived())
        self.assertRaisesRegexp(TypeError, "did not match", m.consume_valued, m.Valued())
        self.assertFalse(m.owns(m.global_valued()))
        self.assertRaisesRegexp(TypeError, "is not a wrapped class", m.owns, 1)


if __name__ == "__main__":
    unittest.main()
