"""Reference drift of the wrapper members, code execution and the array wrapper, on the debug
interpreter: every call path, succeeding and failing, must leave no reference or block behind."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import sys
import types

import pytest

import wrappers_def
import wrappers
import wrappers_numeric

run = wrappers.run


class Sub(list):
    def append(self, x):
        super(Sub, self).append(x)


class DSub(dict):
    def get(self, k, *d):
        raise KeyError(k)


def swallow(fn, *args, expect=Exception):
    try:
        fn(*args)
    except expect:
        pass


def list_paths():
    run("list.append", Sub(), 1)
    swallow(run, "list.insert", [], "x", 1, expect=TypeError)
    swallow(run, "list.sort", [2, 1], [], {}, expect=TypeError)


def dict_paths():
    assert run("dict.get", {}, []) is None
    swallow(run, "dict.get", DSub(), 1, expect=KeyError)
    run("dict.update", {}, [(1, 2)])


def str_paths():
    run("str.split", "a b c")
    swallow(run, "str.find", "abc", 1, expect=TypeError)
    swallow(run, "str.from_range", 5, 2, expect=RuntimeError)


def exec_paths():
    swallow(run, "eval", "1 +", {}, expect=SyntaxError)
    swallow(run, "exec_file", "/nonexistent/x.py", {}, expect=ValueError)
    swallow(run, "exec", None, expect=TypeError)


def parameter_paths():
    swallow(run, "param.dict", [], expect=TypeError)
    swallow(wrappers_def.keys_of, [])
    wrappers_def.keys_of({1: 2})


PATHS = [list_paths, dict_paths, str_paths, exec_paths, parameter_paths]


@pytest.mark.parametrize("fn", PATHS, ids=[p.__name__ for p in PATHS])
def test_wrapper_paths_do_not_leak(no_drift, fn):
    no_drift(fn, wrappers, wrappers_def)


class Arr(object):
    def __init__(self, *a):
        self.a = a

    def copy(self):
        return Arr()

    def new(self, t):
        return "not an array"


def test_array_paths_do_not_leak(no_drift, monkeypatch):
    module = types.ModuleType("drift_arrays")
    module.Arr = Arr
    module.array = Arr
    monkeypatch.setitem(sys.modules, "drift_arrays", module)
    r = wrappers_numeric.run
    r("select", "drift_arrays", "Arr")
    try:
        def array_paths():
            r("copy", r("make", [1], 2))
            swallow(r, "param", [1], expect=TypeError)
            swallow(r, "new", Arr(), "d", expect=TypeError)

        no_drift(array_paths, wrappers_numeric)
        r("select", "drift_arrays_missing", "Arr")
        no_drift(lambda: swallow(r, "make", [1], expect=ImportError), wrappers_numeric)
    finally:
        r("select", None, None)
