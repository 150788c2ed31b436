"""numeric::array under Python 2: module selection and the fixed protocol, with stand-in array
modules (the module name is imported as a str; int arguments are ints, tostring gives a str)."""
import os
import shutil
import sys
import tempfile
import types
import unittest

import wrappers_numeric as w

run = w.run

LOAD_ERROR = "No module named '{}' or its type '{}' did not follow the NumPy protocol"


class ImportRecorder(object):
    """A meta-path finder (2.7's protocol) that records the modules the interpreter looks for."""

    def __init__(self):
        self.names = []

    def find_module(self, name, path=None):
        self.names.append(name)
        return None


class Recording(object):
    """An array type whose every method records its arguments and returns a canned result."""

    canned = {"is_c_array": True, "isbyteswapped": 0, "isaligned": True, "iscontiguous": False,
              "getrank": 2, "itemsize": 8, "nelements": 6, "typecode": "d", "tostring": "xy"}

    def __init__(self, *args):
        self.args = args
        self.calls = []

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def method(*args):
            self.calls.append((name, args))
            if name == "new":
                return Recording() if args[0] != "not an array" else "not an array"
            return self.canned.get(name, ("result of", name))

        return method


class ArrayModules(unittest.TestCase):
    """Each test starts with no array module importable and a recorder in sys.meta_path."""

    def setUp(self):
        self.imports = ImportRecorder()
        self.saved_meta_path = sys.meta_path[:]
        self.saved_path = sys.path[:]
        sys.meta_path.insert(0, self.imports)
        self.installed = []
        self.canned = dict(Recording.canned)
        for name in ("numarray", "Numeric"):
            sys.modules.pop(name, None)

    def tearDown(self):
        sys.meta_path[:] = self.saved_meta_path
        sys.path[:] = self.saved_path
        for name in self.installed:
            sys.modules.pop(name, None)
        Recording.canned = self.canned
        run("select", None, None)

    def stand_in(self, module_name, type_name, array=None, array_type=None):
        """Installs a module that follows the protocol: a type attribute and an `array` factory."""
        module = types.ModuleType(module_name)
        if array_type is None:
            array_type = type(type_name, (object,), {})
        setattr(module, type_name, array_type)
        module.array = array if array is not None else (lambda *args: array_type())
        sys.modules[module_name] = module
        self.installed.append(module_name)
        return module


class Selection(ArrayModules):
    def test_automatic_selection_fails_with_the_numeric_names(self):
        run("select", None, None)
        with self.assertRaises(ImportError) as caught:
            run("make", [1])
        self.assertEqual(str(caught.exception), LOAD_ERROR.format("Numeric", "ArrayType"))
        self.assertEqual(run("module_name"), "Numeric")
        self.assertIs(type(run("module_name")), str)
        self.assertEqual(self.imports.names, ["numarray", "Numeric"])

    def test_automatic_selection_takes_numarray_first(self):
        module = self.stand_in("numarray", "NDArray")
        run("select", None, None)
        self.assertEqual(run("module_name"), "numarray")
        self.assertIsInstance(run("make", [1, 2]), module.NDArray)
        self.assertIs(run("pytype"), module.NDArray)
        self.assertNotIn("Numeric", self.imports.names)

    def test_automatic_selection_falls_back_to_numeric(self):
        class OldStyle:
            pass

        for numarray in (None, {"NDArray": 3}, {"NDArray": OldStyle, "array": list},
                         {"NDArray": type("NDArray", (), {}), "array": "not callable"},
                         {"NDArray": type("NDArray", (), {})}):
            sys.modules.pop("numarray", None)
            if numarray is not None:
                module = types.ModuleType("numarray")
                for k, v in numarray.items():
                    setattr(module, k, v)
                sys.modules["numarray"] = module
                self.installed.append("numarray")
            numeric = self.stand_in("Numeric", "ArrayType")
            run("select", None, None)
            self.assertEqual(run("module_name"), "Numeric", numarray)
            self.assertIsInstance(run("make", [1]), numeric.ArrayType)

    def test_a_failed_load_is_not_retried_until_the_next_selection(self):
        run("select", "quorl_no_such_array_module", "T")
        self.assertIs(run("check", object()), False)
        self.assertIs(run("check", []), False)
        self.assertEqual(run("module_name"), "quorl_no_such_array_module")
        self.assertRaisesRegexp(ImportError, LOAD_ERROR.format("quorl_no_such_array_module", "T"),
                                run, "make", [1])
        self.assertRaises(ImportError, run, "adopt", [1])
        self.assertEqual(self.imports.names.count("quorl_no_such_array_module"), 1)
        run("select", "quorl_no_such_array_module", "T")
        run("check", object())
        self.assertEqual(self.imports.names.count("quorl_no_such_array_module"), 2)

    def test_selection_with_null_names_returns_to_automatic(self):
        self.stand_in("numarray", "NDArray")
        self.stand_in("other_arrays", "Array")
        run("select", "other_arrays", "Array")
        self.assertEqual(run("module_name"), "other_arrays")
        run("select_default")
        self.assertEqual(run("module_name"), "numarray")
        run("select", u"other_arrays", u"Array")   # unicode names are taken as well
        self.assertEqual(run("module_name"), "other_arrays")
        run("select", None, None)
        self.assertEqual(run("module_name"), "numarray")

    def test_modules_that_do_not_follow_the_protocol_give_import_error(self):
        class OldStyle:
            pass

        for module_name, type_name, array in [("math", "pi", None), ("math", "no_such_type", None),
                                              ("array_protocol_standin", "Arr", 42),
                                              ("old_style_standin", "Arr", "old")]:
            if module_name.endswith("_standin"):
                module = self.stand_in(module_name, type_name)
                if array == "old":
                    setattr(module, type_name, OldStyle)   # a classobj is no type
                else:
                    module.array = array
            run("select", module_name, type_name)
            with self.assertRaises(ImportError) as caught:
                run("make", [1])
            self.assertEqual(str(caught.exception), LOAD_ERROR.format(module_name, type_name))
            self.assertIs(run("check", 1), False)

    def test_module_whose_import_raises(self):
        where = tempfile.mkdtemp()
        try:
            with open(os.path.join(where, "exploding_array_module.py"), "w") as f:
                f.write("raise ZeroDivisionError('at import')\n")
            sys.path.insert(0, where)
            self.installed.append("exploding_array_module")
            run("select", "exploding_array_module", "T")
            self.assertRaisesRegexp(ImportError, LOAD_ERROR.format("exploding_array_module", "T"),
                                    run, "make", [1])
        finally:
            shutil.rmtree(where)


METHODS = [
    ("argmax", (1,), (1,), ("result of", "argmax")),
    ("argmin", (-1L,), (-1,), ("result of", "argmin")),
    ("argsort", (0,), (0,), ("result of", "argsort")),
    ("astype", ("f",), ("f",), ("result of", "astype")),
    ("byteswap", (), (), None),
    ("copy", (), (), ("result of", "copy")),
    ("diagonal", (1, 0, 1), (1, 0, 1), ("result of", "diagonal")),
    ("info", (), (), None),
    ("is_c_array", (), (), True),
    ("isbyteswapped", (), (), False),
    ("sort", (), (), None),
    ("trace", (0, 1, 0), (0, 1, 0), ("result of", "trace")),
    ("type", (), (), ("result of", "type")),
    ("typecode", (), (), "d"),
    ("factory", ([1], "i", 1, 0, None, (2,)), ([1], "i", True, False, None, (2,)),
     ("result of", "factory")),
    ("getflat", (), (), ("result of", "getflat")),
    ("getrank", (), (), 2),
    ("getshape", (), (), ("result of", "getshape")),
    ("isaligned", (), (), True),
    ("iscontiguous", (), (), False),
    ("itemsize", (), (), 8),
    ("nelements", (), (), 6),
    ("nonzero", (), (), ("result of", "nonzero")),
    ("put", ([0], [9]), ([0], [9]), None),
    ("ravel", (), (), None),
    ("repeat", (2, 0), (2, 0), ("result of", "repeat")),
    ("resize", ((3,),), ((3,),), None),
    ("setflat", ([1],), ([1],), None),
    ("setshape", ((1, 1),), ((1, 1),), None),
    ("swapaxes", (0, 1), (0, 1), None),
    ("take", ([0], 0), ([0], 0), ("result of", "take")),
    ("tofile", ("f.bin",), ("f.bin",), None),
    ("tostring", (), (), "xy"),
    ("transpose", ((1, 0),), ((1, 0),), None),
    ("transpose", (), (None,), None),
    ("view", (), (), ("result of", "view")),
]


class Protocol(ArrayModules):
    def setUp(self):
        ArrayModules.setUp(self)
        self.stand_in("recording_arrays", "Recording", array=Recording, array_type=Recording)
        run("select", "recording_arrays", "Recording")

    def test_methods_call_the_attribute_of_the_same_name(self):
        for op, args, sent, result in METHODS:
            a = Recording()
            got = run(op, a, *args)
            self.assertEqual(got, result, op)
            self.assertEqual(type(got), type(result), op)
            self.assertEqual(a.calls, [(op, sent)], op)
            # C++ long arguments arrive as int (never long), C++ bool as bool.
            self.assertEqual([type(x) for x in a.calls[0][1]], [type(x) for x in sent], op)

    def test_tostring_converts_its_result_with_the_str_type(self):
        Recording.canned["tostring"] = u"uni"
        self.assertEqual(run("tostring", Recording()), "uni")
        self.assertIs(type(run("tostring", Recording())), str)
        Recording.canned["tostring"] = u"\xe9"
        self.assertRaises(UnicodeEncodeError, run, "tostring", Recording())

    def test_new_must_return_an_array(self):
        a = Recording()
        self.assertIsInstance(run("new", a, "d"), Recording)
        self.assertRaisesRegexp(
            TypeError, "Expecting an object of type Recording; got an object of type str",
            run, "new", a, "not an array")

    def test_constructor_passes_up_to_seven_arguments(self):
        for n in range(1, 8):
            made = run("make", *range(n))
            self.assertIsInstance(made, Recording)
            self.assertEqual(made.args, tuple(range(n)))
        self.assertEqual(run("make_from_cpp").args, ((1, 2, 3), "f"))

    def test_extracted_results_reject_wrong_types(self):
        Recording.canned["getrank"] = "two"
        Recording.canned["is_c_array"] = "yes"
        self.assertRaises(TypeError, run, "getrank", Recording())
        self.assertRaises(TypeError, run, "is_c_array", Recording())
        Recording.canned["getrank"] = 2L     # a long is a C++ long too
        self.assertEqual(run("getrank", Recording()), 2)

    def test_parameters_and_adoption(self):
        a = Recording()
        self.assertIs(run("param", a), a)
        self.assertIs(run("param_pytype"), Recording)
        self.assertIs(run("adopt", a), a)
        self.assertRaisesRegexp(TypeError, "Expecting an object of type Recording", run, "adopt",
                                [1])
        self.assertIs(run("check", a), True)
        self.assertIs(run("check", [1]), False)


if __name__ == "__main__":
    unittest.main()
