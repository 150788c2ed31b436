"""import, eval, exec, exec_statement and exec_file under Python 2: source text is a str (a
unicode source is refused as it is for any other non-str), namespaces as in Python 3."""
import os
import shutil
import tempfile
import unittest

import wrappers as w

run = w.run
MODULE_MARKER = "the test module's globals"
OPS = ["import", "eval", "exec", "exec_statement", "exec_file"]


class Exec(unittest.TestCase):
    def test_default_namespace_is_the_calling_frames_globals(self):
        self.assertEqual(run("eval", "MODULE_MARKER"), MODULE_MARKER)
        run("exec", "written_by_exec = 1")
        self.assertEqual(globals().pop("written_by_exec"), 1)

    def test_explicit_globals_and_locals(self):
        g = {}
        run("exec", "x = 1", g)
        self.assertEqual(g["x"], 1)
        g, l = {"y": 2}, {}
        run("exec", "x = y + 1", g, l)
        self.assertEqual(l, {"x": 3})
        self.assertNotIn("x", g)
        self.assertEqual(run("eval", "a * 2", {}, {"a": 21}), 42)
        self.assertEqual(run("eval", "7 / 2", {}), 3)  # the evaluated code divides classically

    def test_fresh_namespaces_see_the_builtins(self):
        # As with Python's own eval and exec: 2.7 itself would run the code without builtins.
        for op, text in [("eval", "len([1])"), ("exec", "x = len([1])"),
                         ("exec_statement", "x = len([1])")]:
            g = {}
            run(op, text, g)
            self.assertIs(g["__builtins__"], __builtins__ if isinstance(__builtins__, dict)
                          else vars(__builtins__))
            self.assertEqual(g.get("x", 1), 1)
        own = {"__builtins__": {"len": lambda x: "own"}}
        self.assertEqual(run("eval", "len([1])", own), "own")

    def test_import(self):
        self.assertIs(run("import", "os.path"), os.path)
        self.assertRaises(ImportError, run, "import", "no_such_module_here")

    def test_text_with_nul_is_a_value_error(self):
        for op in OPS:
            self.assertRaisesRegexp(ValueError, "NUL", run, op, "1\0 + 1")

    def test_text_that_is_not_a_str_is_a_type_error(self):
        for op in OPS:
            for text in (None, 1, u"1"):
                self.assertRaises(TypeError, run, op, text)

    def test_bad_namespaces_are_type_errors(self):
        for op in ("eval", "exec", "exec_statement"):
            self.assertRaisesRegexp(TypeError, "globals must be a dict, not list", run, op, "1", [])
            self.assertRaisesRegexp(TypeError, "locals must be a mapping, not int", run, op, "1",
                                    {}, 5)

    def test_exec_file(self):
        directory = tempfile.mkdtemp()
        try:
            path = os.path.join(directory, "script.py")
            with open(path, "w") as f:
                f.write("value = 3 * 7 / 2\nlength = len('abc')\n")
            g = {}
            run("exec_file", path, g)
            self.assertEqual((g["value"], g["length"]), (10, 3))
            self.assertRaisesRegexp(ValueError, "no such file", run, "exec_file",
                                    os.path.join(directory, "missing.py"), {})
            # 2.7's file object refuses a directory: a file that cannot be opened.
            with self.assertRaises(ValueError) as caught:
                run("exec_file", directory, {})
            self.assertEqual(str(caught.exception), directory + " : no such file")
        finally:
            shutil.rmtree(directory)


if __name__ == "__main__":
    unittest.main()
