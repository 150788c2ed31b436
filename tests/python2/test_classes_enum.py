"""Enumerations under Python 2: int subclass values, names as str, module entry by name."""
import copy
import cPickle
import pickle
import sys
import types
import unittest

import classes_enum as m


class ModuleEntry(unittest.TestCase):
    def test_module_made_by_name_holds_only_what_the_body_added(self):
        self.assertIsInstance(m, types.ModuleType)
        self.assertIs(sys.modules["classes_enum"], m)
        self.assertEqual(m.__name__, "classes_enum")
        self.assertIsNone(m.__doc__)


class Enumerations(unittest.TestCase):
    def test_values_are_python_2_int_subclass_instances(self):
        self.assertTrue(issubclass(m.color, int))
        self.assertEqual(m.color.__mro__[1].__name__, "enum")
        self.assertIs(type(m.color.green), m.color)
        self.assertIsInstance(m.color.green, int)
        self.assertEqual(m.color.__doc__, "Primary colours.")
        self.assertEqual(m.color.__module__, "classes_enum")

    def test_text_forms_are_str(self):
        cases = [
            (m.color.green, "green", "classes_enum.color.green"),
            (m.color.blue, "blue", "classes_enum.color.blue"),
            (m.shape.square, "square", "classes_enum.shape.square"),
            (m.extreme.lowest, "lowest", "classes_enum.extreme.lowest"),
            (m.extreme.highest, "highest", "classes_enum.extreme.highest"),
        ]
        for value, text, representation in cases:
            self.assertEqual((str(value), repr(value)), (text, representation))
            self.assertIs(type(repr(value)), str)
            self.assertIs(type(value.name), str)

    def test_aliases_and_tables(self):
        self.assertTrue(m.color.red == m.color.crimson == 1)
        self.assertEqual(set(m.color.names), {"red", "green", "blue", "crimson"})
        self.assertIs(m.color.values[1], m.color.crimson)

    def test_values_compare_and_hash_as_their_integers(self):
        self.assertEqual(hash(m.color.green), hash(int(m.color.green)))
        self.assertEqual(m.color.green, int(m.color.green))

    def test_mixed_arithmetic_is_that_of_int(self):
        checktypes = 1 << 4  # Py_TPFLAGS_CHECKTYPES: operands of other types reach int's slots
        self.assertTrue(m.color.__mro__[1].__flags__ & checktypes)
        rows = [(lambda v: v + 1.5, 3.5), (lambda v: 1.5 + v, 3.5), (lambda v: v * 2L, 4L),
                (lambda v: v / 4, 0), (lambda v: v / 4.0, 0.5), (lambda v: v + 1, 3),
                (lambda v: -v, -2), (lambda v: v ** 2, 4), (lambda v: divmod(v, 3), (0, 2))]
        for operation, expected in rows:
            result = operation(m.color.green)
            self.assertEqual((result, type(result)), (expected, type(expected)))

    def test_values_pass_through_functions(self):
        self.assertIs(type(m.identity_color(m.color.blue)), m.color)
        self.assertEqual(m.identity_color(m.color.blue), m.color.blue)
        self.assertEqual(m.color_number(m.color.green), int(m.color.green))

    def test_wrong_argument_type_is_a_type_error(self):
        self.assertRaises(TypeError, m.identity_color, "blue")
        self.assertRaises(TypeError, m.identity_color, m.shape.square)


class ExtremeWithState(m.extreme):
    pass


class Pickling(unittest.TestCase):
    """Protocols 0 to 2, through both pickle modules: named values come back as themselves,
    unnamed ones by class and number (with the dictionary a Python subclass gives them)."""

    def round_trips(self, value):
        for module in (pickle, cPickle):
            for protocol in (0, 1, 2):
                yield (module.__name__, protocol), module.loads(module.dumps(value, protocol))

    def test_named_values_come_back_as_themselves(self):
        for value in (m.color.green, m.color.red, m.color.crimson, m.shape.square,
                      m.extreme.lowest, m.extreme.highest):
            for how, again in self.round_trips(value):
                self.assertIs(again, value, how)

    def test_unnamed_values_keep_class_and_number(self):
        for number in (3, sys.maxint - 1, -sys.maxint - 1):
            value = m.extreme(number)
            for how, again in self.round_trips(value):
                self.assertEqual((type(again), again), (m.extreme, number), how)
                self.assertIsNot(again, value)
                self.assertRaises(AttributeError, getattr, again, "name")
        value = ExtremeWithState(5)
        value.tag = "kept"
        for how, again in self.round_trips(value):
            self.assertEqual((type(again), again, again.tag), (ExtremeWithState, 5, "kept"), how)

    def test_copies(self):
        self.assertIs(copy.copy(m.color.blue), m.color.blue)
        self.assertIs(copy.deepcopy([m.color.blue])[0], m.color.blue)
        unnamed = copy.copy(m.make_color(3))
        self.assertEqual((type(unnamed), unnamed), (m.color, 3))


if __name__ == "__main__":
    unittest.main()
