"""Inheritance under Python 2: bases, subobject casts, most-derived classes, late casts."""
import unittest

import classes_inheritance as m


class Inheritance(unittest.TestCase):
    def assertArgumentError(self, call):
        with self.assertRaises(TypeError) as caught:
            call()
        self.assertEqual(type(caught.exception).__name__, "ArgumentError")

    def test_bases_in_declaration_order(self):
        self.assertEqual(m.derived.__bases__, (m.base_a, m.base_b))
        self.assertEqual(m.n3.__mro__[:3], (m.n3, m.n2, m.n1))

    def test_an_object_passed_as_each_base_yields_that_subobject(self):
        d = m.derived()
        self.assertEqual(m.as_a(d), m.a_part(d))
        self.assertEqual(m.as_b(d), m.b_part(d))
        self.assertNotEqual(m.as_derived(d), m.as_b(d))
        self.assertEqual((m.b_value(d), m.name_of(d)), (2, "derived"))
        d.b = 20
        self.assertEqual((m.b_value(d), d.a, d.d), (20, 1, 3))

    def test_polymorphic_objects_appear_as_their_most_derived_class(self):
        d = m.make_derived_as_a()
        self.assertIs(type(d), m.derived)
        self.assertEqual(m.name_of(d), "derived")
        h = m.make_hidden_as_a()
        self.assertIs(type(h), m.base_a)
        self.assertEqual(m.name_of(h), "hidden")

    def test_refused_downcasts_and_late_casts(self):
        self.assertArgumentError(lambda: m.as_derived(m.make_plain_a()))
        self.assertArgumentError(lambda: m.n2_value(m.n1()))
        self.assertEqual((m.n1_value(m.n3()), m.n2_value(m.n3())), (1, 2))
        x = m.late()
        self.assertArgumentError(lambda: m.n1_value(x))
        m.register_late_cast()
        self.assertEqual(m.n1_value(x), 1)

    def test_abstract_bases(self):
        self.assertRaisesRegexp(RuntimeError, "cannot be instantiated", m.abstract_shape)
        self.assertEqual(m.corners_of(m.square()), 4)
        self.assertIs(type(m.make_square()), m.square)

    def test_a_python_subclass_of_a_wrapped_class_passes_as_its_base(self):
        class Mine(m.derived):
            pass

        mine = Mine()
        self.assertEqual(m.as_a(mine), m.a_part(mine))
        self.assertEqual(m.name_of(mine), "derived")


class Finalisers(unittest.TestCase):
    def test_a_finaliser_assigned_to_a_wrapped_base_runs_for_wrapped_derived_classes(self):
        seen = []
        for base, classes in [(m.base_a, (m.base_a, m.derived)), (m.n1, (m.n2, m.n3))]:
            base.__del__ = lambda self: seen.append(type(self).__name__)
            try:
                for cls in classes:
                    cls()
            finally:
                del base.__del__
        m.derived()
        self.assertEqual(seen, ["base_a", "derived", "n2", "n3"])


if __name__ == "__main__":
    unittest.main()
