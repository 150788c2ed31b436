# -*- coding: utf-8 -*-
"""The built-in converters' Python 2 rules: int and long (INT, LONG), str and unicode (STRING,
UNICODE), one table of rows each, and the messages of refused values."""
import unittest
import warnings

import convert as c

NO_RVALUE = "No registered converter was able to produce a C\\+\\+ rvalue of type %s"


class IntegerRows(unittest.TestCase):
    def test_accepted(self):
        rows = [
            (c.to_int, True, 1), (c.to_int, 7L, 7), (c.to_long, -5, -5),
            (c.to_bool, None, False), (c.to_bool, 2, True), (c.to_bool, 0, False),
            (c.to_unsigned_char, 255, 255), (c.to_signed_char, -128, -128),
            (c.to_unsigned_long_long, 2 ** 63, 2 ** 63), (c.to_long_long, -(2 ** 63), int(-(2 ** 63))),
            (c.to_double, 3, 3.0), (c.to_double, 2L, 2.0),
        ]
        for function, value, expected in rows:
            result = function(value)
            self.assertEqual(result, expected, (function.__name__, value))
            self.assertIs(type(result), type(expected), (function.__name__, value))

    def test_results_are_int_when_they_fit_a_long(self):
        self.assertIs(type(c.to_long_long(5)), int)
        self.assertIs(type(c.to_unsigned_long(5L)), int)
        self.assertIs(type(c.to_unsigned_long_long(2 ** 63)), long)

    def test_refused(self):
        rows = [
            (c.to_bool, 2L, TypeError, NO_RVALUE % "bool" + " from this Python object of type long"),
            (c.to_unsigned_char, 300, OverflowError, "^bad numeric conversion: positive overflow$"),
            (c.to_unsigned_char, -1, OverflowError, "^can't convert negative value to unsigned$"),
            (c.to_signed_char, -200, OverflowError, "^bad numeric conversion: negative overflow$"),
            (c.to_unsigned_int, -1L, OverflowError, "negative"),
            (c.to_unsigned_long_long, -1, OverflowError,
             "^bad numeric conversion: negative overflow$"),
            (c.to_long, 2L ** 70, OverflowError, ""),
            (c.to_double, 2L ** 2000, OverflowError, ""),
            (c.to_int, 1.5, TypeError, NO_RVALUE % "int" + " from this Python object of type float"),
        ]
        for function, value, error, text in rows:
            self.assertRaisesRegexp(error, text, function, value)


class FloatSubclass(float):
    def __float__(self):
        return 9.0


class FloatAndComplexRows(unittest.TestCase):
    def test_accepted(self):
        rows = [
            (c.to_double, FloatSubclass(2.5), 9.0),  # through the subclass's own __float__
            (c.to_complex_double, 3, 3 + 0j), (c.to_complex_double, 2L, 2 + 0j),
            (c.to_complex_double, 1 + 2j, 1 + 2j), (c.to_complex_double, 0.5, 0.5 + 0j),
            (c.to_complex_double, FloatSubclass(1.0), 9 + 0j),
        ]
        for function, value, expected in rows:
            result = function(value)
            self.assertEqual((result, type(result)), (expected, type(expected)), value)
        for value in ("1", None, [1]):
            self.assertFalse(c.can_complex_double(value), value)


class PythonTypes(unittest.TestCase):
    def test_expected_python_types_are_python_2_types(self):
        rows = [("unsigned long", int), ("char const*", str), ("complex", complex),
                ("int result", int), ("long long", long), ("unsigned long long", long)]
        for name, expected in rows:
            self.assertIs(c.expected_pytype(name), expected, name)

    def test_registry_texts_are_str(self):
        with warnings.catch_warnings(record=True) as record:
            warnings.simplefilter("always")
            c.register_metres_again()
        self.assertEqual([(w.category, str(w.message)) for w in record], [
            (RuntimeWarning, "to-Python converter for (anonymous namespace)::metres already "
             "registered; second conversion method ignored.")])
        self.assertIs(type(record[0].message.args[0]), str)
        with self.assertRaises(TypeError) as caught:
            c.object_of_unconvertible()
        self.assertEqual(caught.exception.args, (
            "No to_python (by-value) converter found for C++ type: "
            "(anonymous namespace)::unconvertible",))
        self.assertIs(type(caught.exception.args[0]), str)
        self.assertIs(c.expected_pytype("metres result"), tuple)
        self.assertIsNone(c.expected_pytype("metres"))  # two converters, tuple and float

    def test_cpp_values_passed_to_a_python_callable(self):
        args = c.call_with_values(lambda *args: args)
        self.assertEqual([type(a) for a in args],
                         [int, float, str, bool, str, complex, unicode, long, tuple, type(None)])
        self.assertEqual(args[:5], (7, 2.5, "t\0x", True, "c"))
        self.assertEqual((args[6], args[7]), (u"w\xe9", 2 ** 64 - 1))


class TextRows(unittest.TestCase):
    def test_accepted(self):
        rows = [
            (c.to_char, "abc", "a"), (c.to_char, "", "\0"),
            (c.to_string, "a\0b", "a\0b"), (c.to_string, "\xff", "\xff"),
            (c.to_char_ptr, "xy", "xy"),
            (c.to_wstring, u"ab\u20ac", u"ab\u20ac"), (c.to_wstring, "ab", u"ab"),
        ]
        for function, value, expected in rows:
            result = function(value)
            self.assertEqual(result, expected, (function.__name__, value))
            self.assertIs(type(result), type(expected), (function.__name__, value))

    def test_refused(self):
        for function, name in [(c.to_char, "char"), (c.to_string, "std::string")]:
            self.assertRaisesRegexp(TypeError, NO_RVALUE % name + " from this Python object of "
                                    "type unicode", function, u"a")
        # A byte string that the default encoding (ASCII) cannot decode: Python's own error.
        self.assertRaises(UnicodeDecodeError, c.to_wstring, "\xff")


if __name__ == "__main__":
    unittest.main()
