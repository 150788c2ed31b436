"""Module initialisation under Python 2 (an init<name> function, the module made by name with
Py_InitModule4) and exception translation at the boundary."""
import sys
import types
import unittest


class ModuleInitialisation(unittest.TestCase):
    def test_module_body_runs_in_module_scope(self):
        import core

        self.assertIsInstance(core, types.ModuleType)
        self.assertEqual(core.scope_is_module, "core")
        self.assertEqual(core.answer, 42)
        self.assertTrue(core.current_scope_is_null())
        self.assertIsNone(core.__doc__)

    def test_the_entry_point_is_init_name(self):
        import ctypes
        import core

        library = ctypes.CDLL(core.__file__)
        self.assertTrue(hasattr(library, "initcore"))
        self.assertFalse(hasattr(library, "PyInit_core"))

    def test_a_failing_body_fails_every_import_with_its_own_exception(self):
        sys.modules.pop("core_failing", None)
        for _ in range(2):
            with self.assertRaises(ValueError) as caught:
                import core_failing  # noqa: F401
            self.assertEqual(str(caught.exception), "the body refused to initialise")
            self.assertNotIn("core_failing", sys.modules)
        import core

        self.assertTrue(core.current_scope_is_null())


class Translation(unittest.TestCase):
    def test_registered_translator_is_used(self):
        import core

        self.assertRaisesRegexp(KeyError, "boom", core.raise_custom, "boom")
        self.assertRaises(TypeError, core.raise_custom, 3)

    def test_builtin_translation_table(self):
        import core

        self.assertRaisesRegexp(IndexError, "index 7 out of range", core.raise_range)


if __name__ == "__main__":
    unittest.main()
