"""Keyword defaults without a to-Python converter under Python 2: refused at binding with a
str message naming the function and the keyword; nothing is bound."""
import types
import unittest

import keyword_defaults as m


class KeywordDefaults(unittest.TestCase):
    def test_the_import_fails_naming_the_function_and_the_keyword(self):
        with self.assertRaises(TypeError) as caught:
            import keyword_default_unregistered  # noqa: F401
        message = str(caught.exception)
        self.assertTrue(message.startswith(
            "keyword_default_unregistered.solve(): the default value of keyword argument 's' "
            "cannot be converted to Python: "), message)

    def test_a_free_function_is_refused_and_not_bound(self):
        ns = types.ModuleType("space")
        self.assertRaisesRegexp(TypeError, "^space.solve\\(\\): the default value of keyword "
                                "argument 'u'", m.bind_free, ns)
        self.assertFalse(hasattr(ns, "solve"))

    def test_a_method_is_refused_and_not_bound(self):
        self.assertRaisesRegexp(TypeError, "^Model.run\\(\\)", m.bind_method)
        self.assertFalse(hasattr(m.Model, "run"))

    def test_converted_defaults_work(self):
        ns = types.ModuleType("space")
        m.bind_converted(ns)
        self.assertEqual((ns.twice(4), ns.twice(4, m=3), ns.twice(4L, m=3L)), (8, 12, 12))


if __name__ == "__main__":
    unittest.main()
