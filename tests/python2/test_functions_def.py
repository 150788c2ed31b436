"""Functions, overloads, keywords and docstrings under Python 2: int and long arguments, str
keyword names and docstrings, overloads chosen by the Python 2 types."""
import unittest

import functions_def as m


class Calls(unittest.TestCase):
    def test_calls(self):
        rows = [
            (lambda: m.add(1), 2), (lambda: m.add(2L, 3), 5), (lambda: m.add(b=5, a=1), 6),
            (lambda: m.add(True, 2), 3), (lambda: m.scale(1.5), 3.75), (lambda: m.nothing(), None),
            (lambda: m.kw(1, c=5), 125), (lambda: m.kw(c=9, a=1, b=0), 109),
            (lambda: m.kw(1, **{"".join(["c"]): 5}), 125),
            (lambda: m.kw(1, **{u"c": 5}), 125),  # 2.7 passes unicode keyword names through
            (lambda: m.concat("ab\0"), "ab\0ab\0"), (lambda: m.big(2 ** 62), 2 ** 62),
            (lambda: m.big(-(2 ** 63)), int(-(2 ** 63))), (lambda: m.negate(True), False),
            (lambda: m.greeting(), "hi"), (lambda: m.over("x"), "str:x"),
            (lambda: m.over(1.5), "double:1.500000"), (lambda: m.over(1, 2L), "int,int:3"),
            (lambda: m.volume(2, b=5), 30), (lambda: m.raw(1, 2, x=3), ((1, 2), {"x": 3})),
        ]
        for call, expected in rows:
            result = call()
            self.assertEqual(result, expected)
            self.assertIs(type(result), type(expected), (result, expected))

    def test_mismatches_are_argument_errors(self):
        for call in (lambda: m.add("1"), lambda: m.add(1, 2, 3), lambda: m.add(c=1),
                     lambda: m.concat(u"text"), lambda: m.big(2 ** 64)):
            with self.assertRaises((TypeError, OverflowError)) as caught:
                call()
            if isinstance(caught.exception, TypeError):
                self.assertEqual(type(caught.exception).__name__, "ArgumentError")
                self.assertIs(type(str(caught.exception)), str)


class Docstrings(unittest.TestCase):
    def test_docstrings_are_str(self):
        self.assertIs(type(m.add.__doc__), str)
        self.assertEqual(m.add.__doc__.split("\n"), [
            "",
            "add( (int)a [, (int)b=1]) -> int :",
            "    Adds two integers.",
            "",
            "    C++ signature :",
            "        int add(int [,int=1])",
        ])
        self.assertEqual(m.volume.__doc__.split("\n")[1],
                         "volume( (int)a [, (int)b [, (int)c]]) -> int :")

    def test_function_names_are_str(self):
        self.assertEqual(m.add.__name__, "add")
        self.assertIs(type(m.add.__name__), str)
        self.assertEqual(m.add.__module__, "functions_def")


if __name__ == "__main__":
    unittest.main()
