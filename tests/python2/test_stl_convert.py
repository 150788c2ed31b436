"""Standard-library conversions under Python 2: str and unicode, int and long, by their rules."""
import datetime
import unittest

import stl_convert as m


class TextRules(unittest.TestCase):
    def test_std_string_takes_str_and_gives_str(self):
        for value in ["", "abc", "a\0b", "\xff\xfe"]:
            result = m.vector_str([value])
            self.assertEqual(result, [value])
            self.assertIs(type(result[0]), str)
        self.assertEqual(m.map_str_int({"k": 1}), {"k": 1})
        self.assertIs(type(list(m.map_str_int({"k": 1}))[0]), str)

    def test_std_string_refuses_unicode_naming_both_types(self):
        with self.assertRaises(TypeError) as caught:
            m.vector_str([u"abc"])
        self.assertIn("expected str, got unicode", str(caught.exception))

    def test_string_view_reads_the_str_buffer(self):
        self.assertEqual(m.view_echo("xyz"), "xyz")
        self.assertIs(type(m.view_echo("xyz")), str)
        self.assertEqual(m.view_length("a\0c"), 3)
        self.assertRaises(TypeError, m.view_length, u"abc")

    def test_signatures_and_messages_are_str_naming_python_2_types(self):
        doc = m.vector_str.__doc__
        self.assertIs(type(doc), str)
        self.assertIn("vector_str( (list[str])arg1) -> list[str]", doc)
        self.assertIn("(tuple[int, str])", m.pair_int_str.__doc__)

    def test_overloads_choose_by_python_2_type(self):
        self.assertEqual(m.which("s"), "str")
        self.assertEqual(m.which(["s"]), "list[str]")
        self.assertEqual(m.which([1]), "list[int]")


class IntegerRules(unittest.TestCase):
    def test_int_long_and_bool_convert_to_int(self):
        result = m.vector_int([1, 2L, True, -3L])
        self.assertEqual(result, [1, 2, 1, -3])
        self.assertEqual([type(x) for x in result], [int] * 4)

    def test_results_are_int_objects(self):
        self.assertIs(type(m.pair_int_str((3L, "z"))[0]), int)
        self.assertIs(type(m.optional_int(4L)), int)

    def test_out_of_range_and_wrong_types(self):
        with self.assertRaises(OverflowError):
            m.vector_int([2 ** 40])
        with self.assertRaises(OverflowError):
            m.vector_int([-(2 ** 40)])
        self.assertRaises(TypeError, m.vector_int, [1.5])
        self.assertRaises(TypeError, m.vector_int, ["1"])

    def test_variant_keeps_the_python_2_type(self):
        self.assertIs(type(m.variant_isd(5)), int)
        self.assertIs(type(m.variant_isd("s")), str)
        self.assertIs(type(m.variant_isd(1.5)), float)


class Durations(unittest.TestCase):
    def test_timedelta_round_trip(self):
        d = datetime.timedelta(days=1, seconds=3)
        self.assertEqual(m.seconds(d), d)


if __name__ == "__main__":
    unittest.main()
