# -*- coding: utf-8 -*-
"""The built-in type wrappers (str, list, dict, tuple, long_, slice) seen from Python."""
import sys

import pytest

import wrappers as w

PY2 = sys.version_info[0] == 2
# 2.7's arbitrary-precision integer, which long_ wraps there (int is it in Python 3).
LONG = long if PY2 else int  # noqa: F821

run = w.run


# --- list: exact lists take the C API, subclasses their own methods ---------------------------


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

    def reverse(self):
        self.calls.append(("reverse",))

    def sort(self, *a, **k):
        self.calls.append(("sort", a, tuple(sorted(k))))


@pytest.mark.parametrize(
    "op, args, start, exact_result, override_call",
    [
        ("list.append", (5,), [1, 2], [1, 2, 5], ("append", 5)),
        ("list.append_int", (), [1, 2], [1, 2, 7], ("append", 7)),
        ("list.insert_int", (0, 9), [1, 2], [9, 1, 2], ("insert", 0, 9)),
        ("list.insert", (1, 9), [1, 2], [1, 9, 2], ("insert", 1, 9)),
        ("list.reverse", (), [1, 2], [2, 1], ("reverse",)),
        ("list.sort", (), [2, 1], [1, 2], ("sort", (), ())),
        ("list.sort", ((), {"reverse": True}), [1, 2], [2, 1], ("sort", (), ("reverse",))),
    ],
)
def test_list_mutators_honour_subclass_overrides(op, args, start, exact_result, override_call):
    exact = list(start)
    run(op, exact, *args)
    assert exact == exact_result

    sub = RecordingList(start)
    run(op, sub, *args)
    assert sub.calls == [override_call]


def test_list_members_on_exact_lists():
    items = [3, 1, 2, 1]
    assert run("list.index", items, 2) == 2
    assert run("list.count", items, 1) == 2
    assert run("list.pop", items) == 1 and items == [3, 1, 2]
    assert run("list.pop", items, 1) == 1 and items == [3, 2]
    assert run("list.pop_int", items) == 3 and items == [2]
    run("list.extend", items, (4, 5))
    run("list.remove", items, 4)
    assert items == [2, 5]
    run("list.sort_kw", items, {"key": lambda v: -v})
    assert items == [5, 2]


def test_list_insert_with_a_non_integer_index_leaves_the_list_unchanged():
    items = [1, 2]
    with pytest.raises(TypeError):
        run("list.insert", items, "1", 3)
    assert items == [1, 2]
    # Anything with __index__ is an index, as in Python.
    run("list.insert", items, True, 3)
    assert items == [1, 3, 2]


def test_list_sort_rejects_bad_unpacking_arguments():
    with pytest.raises(TypeError, match="must be a tuple"):
        run("list.sort", [2, 1], [1], {})
    with pytest.raises(TypeError, match="must be a dict"):
        run("list.sort", [2, 1], (), [("reverse", True)])
    with pytest.raises(TypeError):
        run("list.sort", [2, 1], (), {"nonsense": 1})


def test_list_index_of_a_missing_value_raises_value_error():
    with pytest.raises(ValueError):
        run("list.index", [1], 2)


# --- dict ----------------------------------------------------------------------------------------


class StrictDict(dict):
    def get(self, k, *d):
        if k == "boom":
            raise KeyError("subclass get ran")
        return ("sub", k)

    def keys(self):
        return ("not", "a", "list")


def test_dict_get_on_exact_dict_gives_none_for_missing_and_unhashable_keys():
    d = {"a": 1}
    assert run("dict.get", d, "a") == 1
    assert run("dict.get", d, "missing") is None
    # dict.get([]) would raise TypeError; the exact-type path does not look the key up that way.
    assert run("dict.get", d, []) is None
    assert run("dict.get", d, "missing", 5) == 5


def test_dict_get_on_subclass_runs_its_get_and_propagates_errors():
    d = StrictDict(a=1)
    assert run("dict.get", d, "a") == ("sub", "a")
    with pytest.raises(KeyError, match="subclass get ran"):
        run("dict.get", d, "boom")


def test_dict_results_are_real_lists_on_exact_dicts_and_as_returned_on_subclasses():
    d = {"a": 1, "b": 2}
    for op, expected in [("dict.keys", ["a", "b"]), ("dict.values", [1, 2]),
                         ("dict.items", [("a", 1), ("b", 2)])]:
        got = run(op, d)
        assert type(got) is list and got == expected
    assert run("dict.keys", StrictDict(a=1)) == ("not", "a", "list")
    copy = run("dict.copy", d)
    assert copy == d and copy is not d and type(copy) is dict


def test_dict_members():
    d = {"a": 1}
    assert run("dict.has_key", d, "a") is True
    assert run("dict.has_key", d, "b") is False
    assert run("dict.setdefault", d, "b") is None
    assert run("dict.setdefault", d, "c", 3) == 3
    run("dict.update", d, {"x": 0})
    run("dict.update", d, [("y", 9)])  # pairs, as dict.update takes them
    assert d == {"a": 1, "b": None, "c": 3, "x": 0, "y": 9}
    assert run("dict.popitem", {"k": "v"}) == ("k", "v")
    run("dict.clear", d)
    assert d == {}
    with pytest.raises(KeyError):
        run("dict.popitem", {})
    with pytest.raises(TypeError):
        run("dict.has_key", d, [])  # unhashable through __contains__


@pytest.mark.parametrize("op", ["dict.iteritems", "dict.iterkeys", "dict.itervalues"])
def test_python2_iteration_members_are_forwarded_by_name(op):
    if not PY2:  # Python 3's dict has none of them
        with pytest.raises(AttributeError):
            run(op, {"a": 1})

    class Old(dict):
        def iteritems(self):
            return iter(self.items())

        iterkeys = itervalues = iteritems

    assert list(run(op, Old(a=1))) == [("a", 1)]


# --- str -------------------------------------------------------------------------------------------

STR_CASES = [
    ("capitalize", "hello", ()),
    ("center", "ab", (6,)),
    ("expandtabs", "a\tb", ()),
    ("expandtabs", "a\tb", (2,)),
    ("join", "-", (["a", "b"],)),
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
    ("upper", "abc", ()),
    ("count", "banana", ("a",)),
    ("count", "banana", ("a", 2)),
    ("count", "banana", ("a", 2, 4)),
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
    ("splitlines", "a\nb\n", ()),
    ("splitlines", "a\nb\n", (True,)),
    ("startswith", "hello", ("he",)),
    ("startswith", "hello", ("l", 2)),
    ("startswith", "hello", ("l", 0, 1)),
] + [(name, text, ()) for name in ("isalnum", "isalpha", "isdigit", "islower", "isspace",
                                    "istitle", "isupper") for text in ("abc", "123", " ", "Ab")]
# Members whose arguments are those of this Python's str: text to bytes (3), bytes to text (2.7).
if PY2:
    STR_CASES += [
        ("translate", "abc", ("".join(chr(i) for i in range(256)).replace("a", "x"),)),
        ("translate", "abc", (None, "b")),
        ("translate", u"abc", ({ord("a"): u"x"},)),
        ("encode", "abc", ()),
        ("encode", u"h\xe9", ("latin-1",)),
        ("encode", u"h\xe9", ("ascii", "replace")),
        ("encode", "h\xc3\xa9", ("hex",)),  # a codec of str to str
    ]
else:
    STR_CASES += [
        ("translate", "abc", ({ord("a"): "x"},)),
        ("encode", u"h\xe9", ()),
        ("encode", u"h\xe9", ("latin-1",)),
        ("encode", u"h\xe9", ("ascii", "replace")),
    ]


@pytest.mark.parametrize("name, text, args", STR_CASES)
def test_str_members_give_what_python_gives(name, text, args):
    expected = getattr(text, name)(*args)
    got = run("str." + name, text, *args)
    assert got == expected
    assert type(got) is type(expected)


class WeirdStr(str):
    def split(self, *a):
        return ("x", "y")

    def splitlines(self, *a):
        return iter(["l"])


def test_str_split_always_gives_a_real_list():
    assert run("str.split", WeirdStr("a b")) == ["x", "y"]
    assert type(run("str.split", WeirdStr("a b"))) is list
    assert run("str.splitlines", WeirdStr("a")) == ["l"]


def test_str_methods_returning_text_give_real_strings_on_subclasses():
    class Sub(str):
        pass

    for name in ("upper", "lower", "strip", "title", "capitalize"):
        assert type(run("str." + name, Sub("aB c"))) is str


def test_str_search_failures_and_bad_results_raise():
    with pytest.raises(ValueError):
        run("str.index", "abc", "z")

    class Liar(str):
        def find(self, *a):
            return "not a number"

        def endswith(self, *a):
            return None

        def count(self, *a):
            return 2.5

    with pytest.raises(TypeError):
        run("str.find", Liar("x"), "x")
    with pytest.raises(TypeError):
        run("str.endswith", Liar("x"), "x")
    with pytest.raises(TypeError):
        run("str.count", Liar("x"), "x")


def test_str_construction():
    assert run("str.new") == ""
    assert run("str.new", 12) == "12"
    assert run("str.from_cpp") == "cpp"
    assert run("str.from_range", 0, 5) == "hello"
    assert run("str.from_range", 3, 3) == ""
    assert run("str.from_length", 11) == "hello\0world"  # embedded NUL kept


@pytest.mark.parametrize(
    "op, args",
    [("str.from_range", (5, 2)), ("str.from_length", (-1,)), ("str.from_huge_length", ())],
)
def test_str_sizes_that_do_not_fit_a_signed_size_raise_runtime_error(op, args):
    with pytest.raises(RuntimeError, match=r"^str size > ssize_t_max$"):
        run(op, *args)


def test_str_from_null_pointer_raises_value_error():
    with pytest.raises(ValueError, match="null"):
        run("str.from_null")


# --- tuple, long_, slice ---------------------------------------------------------------------------


def test_tuple_and_make_tuple():
    assert run("tuple.new") == ()
    assert run("tuple.new", [1, 2]) == (1, 2)
    sentinel = object()
    before = sys.getrefcount(sentinel)
    t = run("make_tuple", sentinel)
    assert t == (1, "two", 3.5, sentinel) and type(t) is tuple
    assert sys.getrefcount(sentinel) == before + 1
    del t
    assert sys.getrefcount(sentinel) == before
    with pytest.raises(TypeError):
        run("tuple.new", 5)


@pytest.mark.parametrize(
    "args, expected",
    [((), 0), (("12",), 12), ((3.9,), 3), (("ff", 16), 255), (("0x10", 0), 16)],
)
def test_long_construction(args, expected):
    got = run("long.new", *args)
    assert got == expected and type(got) is LONG


@pytest.mark.parametrize("args, error", [(("twelve",), ValueError), (([],), TypeError),
                                         (("ff", 99), ValueError), ((12, 16), TypeError)])
def test_long_construction_failures(args, error):
    with pytest.raises(error):
        run("long.new", *args)


def test_long_from_cpp_text_and_base():
    assert run("long.from_cpp") == 255


def test_slice_parts():
    assert run("slice.parts", run("slice.stop_only", 5)) == (None, 5, None)
    s = run("slice.new", 1, None, -1)
    assert s == slice(1, None, -1)
    assert run("slice.parts", s) == (1, None, -1)
    assert run("slice.parts", slice(None)) == (None, None, None)
    with pytest.raises(TypeError, match="expected a slice"):
        run("slice.parts", [1])


# --- wrappers as parameters and results ------------------------------------------------------------


class DictSub(dict):
    pass


@pytest.mark.parametrize(
    "op, accepted, refused",
    [
        ("param.object", [None, 1, [], "x"], []),
        ("param.dict", [{}, DictSub()], [[], None, "x"]),
        ("param.list", [[], RecordingList()], [(), {}, None]),
        ("param.tuple", [(), (1,)], [[], None]),
        ("param.str", ["", WeirdStr("a")], [u"x" if PY2 else b"x", None, 1]),
        ("param.long", [LONG(1), 10 ** 30] if PY2 else [1, True], [1.0, "1"] + (
            [1, True] if PY2 else [])),
        ("param.slice", [slice(1)], [1]),
    ],
)
def test_wrapper_parameters_accept_only_their_type(op, accepted, refused):
    for x in accepted:
        assert run(op, x) is x
    for x in refused:
        with pytest.raises(TypeError, match="^Expecting an object of type"):
            run(op, x)


def test_parameter_type_error_text():
    with pytest.raises(TypeError) as info:
        run("param.dict", [])
    assert str(info.value) == "Expecting an object of type dict; got an object of type list instead"


# --- bad input everywhere ------------------------------------------------------------------------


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


BAD_SELVES = [42, None, Hostile(), b"bytes"]
BAD_ARGS = [(), (Hostile(),), (-1, Hostile()), (None, None, None), ([], {}, ())]


def member_operations():
    return [name for name in w.operation_names()
            if name.split(".")[0] in ("list", "dict", "str", "slice")
            and not name.endswith(("new", "from_cpp", "from_null", "from_range", "from_length",
                                   "from_huge_length", "stop_only"))]


@pytest.mark.parametrize("op", member_operations())
def test_bad_input_to_every_member_raises_a_clear_python_exception(op):
    for self in BAD_SELVES:
        for args in BAD_ARGS:
            try:
                run(op, self, *args)
            except SystemError:  # pragma: no cover - this is the failure being tested for
                raise
            except Exception:
                pass
            # No error indicator may be left behind: the next call must work normally.
            assert run("list.new", (1,)) == [1]


@pytest.mark.parametrize(
    "op, make_args",
    [
        ("list.append", lambda s: ([], s)),
        ("list.append", lambda s: (RecordingList(), s)),
        ("list.insert", lambda s: ([], 0, s)),
        ("list.insert", lambda s: ([], "bad index", s)),
        ("list.index", lambda s: ([s], s)),
        ("list.index", lambda s: ([1], s)),
        ("dict.get", lambda s: ({1: s}, 1)),
        ("dict.get", lambda s: ({}, [], s)),
        ("dict.setdefault", lambda s: ({}, 1, s)),
        ("dict.update", lambda s: ({}, {1: s})),
        ("str.join", lambda s: ("-", [s])),
        ("str.center", lambda s: ("x", s)),
        ("make_tuple", lambda s: (s,)),
        ("param.dict", lambda s: (s,)),
        ("eval", lambda s: ("x", {"x": s})),
    ],
)
def test_members_leave_argument_counts_alone(op, make_args):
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
    assert sys.getrefcount(sentinel) == before


# --- 2.7 -------------------------------------------------------------------------------------------

python2 = pytest.mark.skipif(not PY2, reason="2.7's dictionary iterators, str and unicode")


@python2
def test_2_7_iteration_members_are_the_dictionary_iterators():
    d = {"a": 1}
    for op, expected, kind in [("dict.iteritems", [("a", 1)], "dictionary-itemiterator"),
                               ("dict.iterkeys", ["a"], "dictionary-keyiterator"),
                               ("dict.itervalues", [1], "dictionary-valueiterator")]:
        it = run(op, d)
        assert type(it).__name__ == kind and list(it) == expected
    with pytest.raises(AttributeError):
        run("dict.iterkeys", object())


@python2
def test_2_7_encoding_failures_raise_the_codec_error():
    with pytest.raises(UnicodeDecodeError):
        run("str.encode", "h\xc3\xa9")  # a str is decoded with ASCII first
    with pytest.raises(UnicodeEncodeError):
        run("str.encode", u"h\xe9", "ascii")
    with pytest.raises(LookupError):
        run("str.encode", "x", "no such codec")


@python2
def test_2_7_parameter_type_errors_name_its_types():
    import types

    old_style = types.ClassType("OldStyle", (), {})
    for op, x, text in [("param.dict", [], "dict; got an object of type list instead"),
                        ("param.str", u"x", "str; got an object of type unicode instead"),
                        ("param.long", 1, "long; got an object of type int instead"),
                        ("param.dict", old_style(), "dict; got an object of type instance instead")]:
        with pytest.raises(TypeError) as info:
            run(op, x)
        assert str(info.value) == "Expecting an object of type " + text
