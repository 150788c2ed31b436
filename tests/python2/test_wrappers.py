# -*- coding: utf-8 -*-
"""The built-in type wrappers (str, list, dict, tuple, long_, slice) under Python 2: str is the
byte string type (unicode is another type), long_ is long (int is another type), list.sort takes
a comparison function, and the dictionary's iteration members are real members."""
import sys
import unittest

import wrappers as w

run = w.run


class RecordingList(list):
    """A list subclass whose mutators record their calls and then do something visibly different."""

    def __init__(self, *a):
        super(RecordingList, self).__init__(*a)
        self.calls = []

    def append(self, x):
        self.calls.append(("append", x))
        super(RecordingList, self).append(("appended", x))

    def insert(self, i, x):
        self.calls.append(("insert", i, x))
        super(RecordingList, self).insert(i, ("inserted", x))

    def pop(self, *a):
        self.calls.append(("pop",) + a)
        return super(RecordingList, self).pop(*a)

    def reverse(self):
        self.calls.append(("reverse",))

    def sort(self, *a, **k):
        self.calls.append(("sort", a, tuple(sorted(k))))


def reversed_order(a, b):
    return cmp(b, a)


class Lists(unittest.TestCase):
    def test_mutators_honour_subclass_overrides(self):
        cases = [
            ("list.append", (5,), [1, 2], [1, 2, 5], ("append", 5)),
            ("list.append_int", (), [1, 2], [1, 2, 7], ("append", 7)),
            ("list.insert_int", (0, 9), [1, 2], [9, 1, 2], ("insert", 0, 9)),
            ("list.insert", (1, 9), [1, 2], [1, 9, 2], ("insert", 1, 9)),
            ("list.insert", (1L, 9), [1, 2], [1, 9, 2], ("insert", 1, 9)),
            ("list.reverse", (), [1, 2], [2, 1], ("reverse",)),
            ("list.sort", (), [2, 1], [1, 2], ("sort", (), ())),
            ("list.sort", ((), {"reverse": True}), [1, 2], [2, 1], ("sort", (), ("reverse",))),
            ("list.sort", ((reversed_order,), {}), [1, 2], [2, 1], ("sort", (reversed_order,), ())),
            ("list.sort", ((), {"cmp": reversed_order}), [1, 2], [2, 1], ("sort", (), ("cmp",))),
        ]
        for op, args, start, exact_result, override_call in cases:
            exact = list(start)
            run(op, exact, *args)
            self.assertEqual(exact, exact_result, (op, args))
            sub = RecordingList(start)
            run(op, sub, *args)
            self.assertEqual(sub.calls, [override_call], (op, args))

    def test_integer_arguments_to_subclass_methods_are_ints(self):
        # C++ indices reach Python 2 methods as int, as Python's own calls would pass them.
        sub = RecordingList([1, 2, 3])
        run("list.insert_int", sub, 0, 9)
        run("list.insert", sub, 0L, 9)
        run("list.pop_int", sub)
        self.assertEqual([call[1] for call in sub.calls], [0, 0, 0])
        self.assertEqual([type(call[1]) for call in sub.calls], [int, int, int])

    def test_members_on_exact_lists(self):
        items = [3, 1, 2, 1]
        self.assertEqual(run("list.index", items, 2), 2)
        self.assertIs(type(run("list.index", items, 2)), int)
        self.assertEqual(run("list.count", items, 1), 2)
        self.assertEqual(run("list.pop", items), 1)
        self.assertEqual(run("list.pop", items, 1L), 1)
        self.assertEqual(run("list.pop_int", items), 3)
        self.assertEqual(items, [2])
        run("list.extend", items, (4, 5))
        run("list.remove", items, 4)
        self.assertEqual(items, [2, 5])
        run("list.sort_kw", items, {"key": lambda v: -v})
        self.assertEqual(items, [5, 2])

    def test_insert_with_a_non_integer_index_leaves_the_list_unchanged(self):
        items = [1, 2]
        for bad in ("1", u"1", 1.0):
            self.assertRaises(TypeError, run, "list.insert", items, bad, 3)
        self.assertEqual(items, [1, 2])
        run("list.insert", items, True, 3)
        self.assertEqual(items, [1, 3, 2])

    def test_sort_rejects_bad_unpacking_arguments_and_bad_comparisons(self):
        self.assertRaisesRegexp(TypeError, "must be a tuple", run, "list.sort", [2, 1], [1], {})
        self.assertRaisesRegexp(TypeError, "must be a dict", run, "list.sort", [2, 1], (),
                                [("reverse", True)])
        self.assertRaises(TypeError, run, "list.sort", [2, 1], (), {"nonsense": 1})

        def broken(a, b):
            raise ZeroDivisionError("compare")

        self.assertRaisesRegexp(ZeroDivisionError, "compare", run, "list.sort", [2, 1], (broken,),
                                {})
        self.assertRaises(ValueError, run, "list.index", [1], 2)


class StrictDict(dict):
    def get(self, k, *d):
        if k == "boom":
            raise KeyError("subclass get ran")
        return ("sub", k)

    def keys(self):
        return ("not", "a", "list")


class Dicts(unittest.TestCase):
    def test_get_on_exact_dict_gives_none_for_missing_and_unhashable_keys(self):
        d = {"a": 1}
        self.assertEqual(run("dict.get", d, "a"), 1)
        self.assertEqual(run("dict.get", d, u"a"), 1)   # equal and of equal hash: the same key
        self.assertIsNone(run("dict.get", d, "missing"))
        self.assertIsNone(run("dict.get", d, []))
        self.assertEqual(run("dict.get", d, "missing", 5), 5)

    def test_get_on_subclass_runs_its_get_and_propagates_errors(self):
        d = StrictDict(a=1)
        self.assertEqual(run("dict.get", d, "a"), ("sub", "a"))
        self.assertRaisesRegexp(KeyError, "subclass get ran", run, "dict.get", d, "boom")

    def test_results_are_real_lists_on_exact_dicts_and_as_returned_on_subclasses(self):
        d = {"a": 1}
        for op, expected in [("dict.keys", ["a"]), ("dict.values", [1]),
                             ("dict.items", [("a", 1)])]:
            got = run(op, d)
            self.assertIs(type(got), list)
            self.assertEqual(got, expected)
        self.assertEqual(run("dict.keys", StrictDict(a=1)), ("not", "a", "list"))
        copy = run("dict.copy", d)
        self.assertEqual(copy, d)
        self.assertIsNot(copy, d)
        self.assertIs(type(copy), dict)

    def test_members(self):
        d = {"a": 1}
        self.assertIs(run("dict.has_key", d, "a"), True)
        self.assertIs(run("dict.has_key", d, "b"), False)
        self.assertIsNone(run("dict.setdefault", d, "b"))
        self.assertEqual(run("dict.setdefault", d, "c", 3), 3)
        run("dict.update", d, {"x": 0})
        run("dict.update", d, [("y", 9)])
        self.assertEqual(d, {"a": 1, "b": None, "c": 3, "x": 0, "y": 9})
        self.assertEqual(run("dict.popitem", {"k": "v"}), ("k", "v"))
        run("dict.clear", d)
        self.assertEqual(d, {})
        self.assertRaises(KeyError, run, "dict.popitem", {})
        self.assertRaises(TypeError, run, "dict.has_key", d, [])

    def test_iteration_members_are_the_dictionary_iterators(self):
        d = {"a": 1}
        for op, expected, kind in [("dict.iteritems", [("a", 1)], "dictionary-itemiterator"),
                                   ("dict.iterkeys", ["a"], "dictionary-keyiterator"),
                                   ("dict.itervalues", [1], "dictionary-valueiterator")]:
            it = run(op, d)
            self.assertEqual(type(it).__name__, kind)
            self.assertEqual(list(it), expected)

        class Own(dict):
            def iteritems(self):
                return iter(["own"])

        self.assertEqual(list(run("dict.iteritems", Own(a=1))), ["own"])
        self.assertRaises(AttributeError, run, "dict.iterkeys", object())


# (name, text, arguments): str members on str, and the same on unicode where Python gives the
# same kind of result.
STR_CASES = [
    ("capitalize", "hello", ()),
    ("center", "ab", (6,)),
    ("expandtabs", "a\tb", ()),
    ("expandtabs", "a\tb", (2,)),
    ("join", "-", (["a", "b"],)),
    ("join", "-", ([u"a", "b"],)),       # str.join of a unicode item gives unicode
    ("ljust", "ab", (4,)),
    ("lower", "AbC", ()),
    ("lstrip", "  x ", ()),
    ("replace", "aaa", ("a", "b")),
    ("replace", "aaa", ("a", "b", 2)),
    ("rjust", "ab", (4,)),
    ("rstrip", " x  ", ()),
    ("strip", "  x  ", ()),
    ("swapcase", "aB", ()),
    ("title", "hello world", ()),
    ("translate", "abc", ("".join(chr(i) for i in range(256)).replace("a", "x"),)),
    ("translate", "abc", (None, "b")),
    ("translate", u"abc", ({ord("a"): u"x"},)),
    ("upper", "abc", ()),
    ("upper", u"abc", ()),
    ("count", "banana", ("a",)),
    ("count", "banana", ("a", 2)),
    ("count", "banana", ("a", 2, 4)),
    ("encode", "abc", ()),
    ("encode", u"h\xe9", ("latin-1",)),
    ("encode", u"h\xe9", ("ascii", "replace")),
    ("encode", "h\xc3\xa9", ("hex",)),   # a codec of str to str
    ("endswith", "hello", ("lo",)),
    ("endswith", "hello", ("x",)),
    ("find", "hello", ("l",)),
    ("find", "hello", ("l", 3)),
    ("find", "hello", ("l", 0, 2)),
    ("index", "hello", ("o",)),
    ("rfind", "hello", ("l",)),
    ("rindex", "hello", ("l", 0, 4)),
    ("split", "a b  c", ()),
    ("split", "a,b,c", (",",)),
    ("split", "a,b,c", (",", 1)),
    ("split", u"a b", ()),
    ("splitlines", "a\nb\n", ()),
    ("splitlines", "a\nb\n", (True,)),
    ("startswith", "hello", ("he",)),
    ("startswith", "hello", ("l", 2)),
    ("startswith", "hello", ("l", 0, 1)),
] + [(name, text, ()) for name in ("isalnum", "isalpha", "isdigit", "islower", "isspace",
                                    "istitle", "isupper") for text in ("abc", "123", " ", "Ab")]


class WeirdStr(str):
    def split(self, *a):
        return ("x", "y")

    def splitlines(self, *a):
        return iter(["l"])


class Strings(unittest.TestCase):
    def test_members_give_what_python_gives(self):
        for name, text, args in STR_CASES:
            expected = getattr(text, name)(*args)
            got = run("str." + name, text, *args)
            self.assertEqual(got, expected, (name, text, args))
            self.assertIs(type(got), type(expected), (name, text, args))

    def test_encoding_failures_raise_the_codec_error(self):
        self.assertRaises(UnicodeDecodeError, run, "str.encode", "h\xc3\xa9")   # ascii first
        self.assertRaises(UnicodeEncodeError, run, "str.encode", u"h\xe9", "ascii")
        self.assertRaises(LookupError, run, "str.encode", "x", "no such codec")

    def test_split_always_gives_a_real_list(self):
        self.assertEqual(run("str.split", WeirdStr("a b")), ["x", "y"])
        self.assertIs(type(run("str.split", WeirdStr("a b"))), list)
        self.assertEqual(run("str.splitlines", WeirdStr("a")), ["l"])

    def test_methods_returning_text_give_real_strings_on_subclasses(self):
        class Sub(str):
            pass

        for name in ("upper", "lower", "strip", "title", "capitalize"):
            self.assertIs(type(run("str." + name, Sub("aB c"))), str, name)

    def test_search_failures_and_bad_results_raise(self):
        self.assertRaises(ValueError, run, "str.index", "abc", "z")

        class Liar(str):
            def find(self, *a):
                return "not a number"

            def endswith(self, *a):
                return None

            def count(self, *a):
                return 2.5

        for op in ("str.find", "str.endswith", "str.count"):
            self.assertRaises(TypeError, run, op, Liar("x"), "x")

        class Long(str):
            def find(self, *a):
                return 3L                  # a long result is an integer as well

        self.assertEqual(run("str.find", Long("x"), "x"), 3)

    def test_construction_gives_str(self):
        for args, expected in [((), ""), ((12,), "12"), ((u"abc",), "abc"), ((3L,), "3")]:
            got = run("str.new", *args)
            self.assertEqual(got, expected)
            self.assertIs(type(got), str)
        self.assertRaises(UnicodeEncodeError, run, "str.new", u"\xe9")
        self.assertEqual(run("str.from_cpp"), "cpp")
        self.assertIs(type(run("str.from_cpp")), str)
        self.assertEqual(run("str.from_range", 0, 5), "hello")
        self.assertEqual(run("str.from_range", 3, 3), "")
        self.assertEqual(run("str.from_length", 11), "hello\0world")

    def test_sizes_that_do_not_fit_a_signed_size_raise_runtime_error(self):
        for op, args in [("str.from_range", (5, 2)), ("str.from_length", (-1,)),
                         ("str.from_huge_length", ())]:
            self.assertRaisesRegexp(RuntimeError, r"^str size > ssize_t_max$", run, op, *args)

    def test_from_null_pointer_raises_value_error(self):
        self.assertRaisesRegexp(ValueError, "null", run, "str.from_null")


class TupleLongSlice(unittest.TestCase):
    def test_tuple_and_make_tuple(self):
        self.assertEqual(run("tuple.new"), ())
        self.assertEqual(run("tuple.new", [1, 2]), (1, 2))
        sentinel = object()
        before = sys.getrefcount(sentinel)
        t = run("make_tuple", sentinel)
        self.assertEqual(t, (1, "two", 3.5, sentinel))
        self.assertIs(type(t), tuple)
        self.assertIs(type(t[1]), str)
        self.assertEqual(sys.getrefcount(sentinel), before + 1)
        del t
        self.assertEqual(sys.getrefcount(sentinel), before)
        self.assertRaises(TypeError, run, "tuple.new", 5)

    def test_long_construction_gives_long(self):
        for args, expected in [((), 0), (("12",), 12), ((u"12",), 12), ((3.9,), 3),
                               (("ff", 16), 255), (("0x10", 0), 16), ((7,), 7),
                               (("9" * 30,), 10 ** 30 - 1)]:
            got = run("long.new", *args)
            self.assertEqual(got, expected, args)
            self.assertIs(type(got), long, args)
        self.assertEqual(run("long.from_cpp"), 255L)
        self.assertIs(type(run("long.from_cpp")), long)

    def test_long_construction_failures(self):
        for args, error in [(("twelve",), ValueError), (([],), TypeError),
                            (("ff", 99), ValueError), ((12, 16), TypeError)]:
            self.assertRaises(error, run, "long.new", *args)

    def test_slice_parts(self):
        self.assertEqual(run("slice.parts", run("slice.stop_only", 5)), (None, 5, None))
        s = run("slice.new", 1, None, -1)
        self.assertEqual(s, slice(1, None, -1))
        self.assertEqual(run("slice.parts", s), (1, None, -1))
        self.assertEqual(run("slice.parts", slice(None)), (None, None, None))
        self.assertRaisesRegexp(TypeError, "expected a slice", run, "slice.parts", [1])


class DictSub(dict):
    pass


class OldStyle:
    pass


class Parameters(unittest.TestCase):
    def test_wrapper_parameters_accept_only_their_type(self):
        cases = [
            ("param.object", [None, 1, [], "x", OldStyle()], []),
            ("param.dict", [{}, DictSub()], [[], None, "x", OldStyle()]),
            ("param.list", [[], RecordingList()], [(), {}, None]),
            ("param.tuple", [(), (1,)], [[], None]),
            # str is the byte string: unicode and bytearray are other types.
            ("param.str", ["", WeirdStr("a")], [u"x", bytearray("x"), None, 1]),
            # long_ is long: int (and bool, an int) are other types.
            ("param.long", [1L, 10 ** 30], [1, True, 1.0, "1"]),
            ("param.slice", [slice(1)], [1]),
        ]
        for op, accepted, refused in cases:
            for x in accepted:
                self.assertIs(run(op, x), x, (op, x))
            for x in refused:
                self.assertRaisesRegexp(TypeError, "^Expecting an object of type", run, op, x)

    def test_parameter_type_error_names_python_2_types(self):
        for op, x, text in [
                ("param.dict", [], "dict; got an object of type list instead"),
                ("param.str", u"x", "str; got an object of type unicode instead"),
                ("param.long", 1, "long; got an object of type int instead"),
                ("param.dict", OldStyle(), "dict; got an object of type instance instead")]:
            with self.assertRaises(TypeError) as caught:
                run(op, x)
            self.assertEqual(str(caught.exception), "Expecting an object of type " + text)


class Hostile(object):
    """Raises from every hook a wrapper might touch."""

    def __getattr__(self, name):
        raise RuntimeError("hostile " + name)

    def __index__(self):
        raise RuntimeError("hostile index")

    def __hash__(self):
        raise RuntimeError("hostile hash")

    def __iter__(self):
        raise RuntimeError("hostile iter")


class HostileOld:
    """The same, old-style: every operation goes through the instance's own lookups."""

    def __getattr__(self, name):
        raise RuntimeError("hostile " + name)


BAD_SELVES = [42, None, Hostile(), HostileOld(), u"unicode", bytearray("b")]
BAD_ARGS = [(), (Hostile(),), (HostileOld(),), (-1, Hostile()), (None, None, None), ([], {}, ())]


class BadInput(unittest.TestCase):
    def test_bad_input_to_every_member_raises_a_clear_python_exception(self):
        ops = [name for name in w.operation_names()
               if name.split(".")[0] in ("list", "dict", "str", "slice")
               and not name.endswith(("new", "from_cpp", "from_null", "from_range", "from_length",
                                      "from_huge_length", "stop_only"))]
        self.assertGreater(len(ops), 50)
        for op in ops:
            for self_ in BAD_SELVES:
                for args in BAD_ARGS:
                    try:
                        run(op, self_, *args)
                    except SystemError:
                        raise
                    except Exception:
                        pass
                    # No error indicator may be left behind: the next call must work normally.
                    self.assertEqual(run("list.new", (1,)), [1], op)

    def test_members_leave_argument_counts_alone(self):
        cases = [
            ("list.append", lambda s: ([], s)),
            ("list.append", lambda s: (RecordingList(), s)),
            ("list.insert", lambda s: ([], 0, s)),
            ("list.insert", lambda s: ([], "bad index", s)),
            ("list.index", lambda s: ([s], s)),
            ("list.index", lambda s: ([1], s)),
            ("list.sort", lambda s: ([2, 1], (), {"cmp": s})),
            ("dict.get", lambda s: ({1: s}, 1)),
            ("dict.get", lambda s: ({}, [], s)),
            ("dict.setdefault", lambda s: ({}, 1, s)),
            ("dict.update", lambda s: ({}, {1: s})),
            ("str.join", lambda s: ("-", [s])),
            ("str.center", lambda s: ("x", s)),
            ("make_tuple", lambda s: (s,)),
            ("param.dict", lambda s: (s,)),
            ("eval", lambda s: ("x", {"x": s})),
        ]
        for op, make_args in cases:
            sentinel = object()

            def once():
                try:
                    run(op, *make_args(sentinel))
                except (TypeError, ValueError):
                    pass

            once()
            before = sys.getrefcount(sentinel)
            for _ in range(50):
                once()
            self.assertEqual(sys.getrefcount(sentinel), before, op)


if __name__ == "__main__":
    unittest.main()
