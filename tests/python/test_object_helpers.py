"""Helpers on every object from C++ (contains, repr, hash, isinstance, print, globals, range-based
for), proxies as results, long_ of a char, and calls from C++ with keywords and unpacking."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import os
import shutil
import subprocess
import sys
import sysconfig

import pytest

import object_helpers as m


def echo(*args, **kwargs):
    return args, kwargs


class Raising(object):
    def __contains__(self, item):
        raise KeyError("contains")

    def __repr__(self):
        raise ValueError("repr")

    def __iter__(self):
        yield 1
        raise RuntimeError("midway")


def test_contains_is_python_in():
    assert m.contains([1, 2], 2) and not m.contains("abc", "d")
    assert m.contains_int(range(5)) and not m.contains_int({})
    assert m.item_contains({"k": [4]}, "k", 4)
    with pytest.raises(KeyError, match="contains"):
        m.contains(Raising(), 1)
    with pytest.raises(TypeError):
        m.contains(3, 1)


def test_repr_hash_and_isinstance():
    assert m.repr_of("a") == "'a'" and m.repr_of([None]) == "[None]"
    with pytest.raises(ValueError, match="repr"):
        m.repr_of(Raising())
    assert m.hash_of("text") == hash("text") and m.hash_of(-1) == -2
    with pytest.raises(TypeError, match="unhashable"):
        m.hash_of([])
    assert m.isinstance_of(True, int) and m.isinstance_of(1, (str, int))
    assert not m.isinstance_of(1, str)
    with pytest.raises(TypeError):
        m.isinstance_of(1, 2)
    table = [
        ([], (True, False, False, False, False, False, False)),
        ({}, (False, True, False, False, False, False, False)),
        (len, (False, False, True, False, False, False, False)),
        (7, (False, False, False, True, False, False, False)),
        ("s", (False, False, False, False, True, False, False)),
        (m.Gadget(), (False, False, False, False, False, True, False)),
        (None, (False, False, False, False, False, False, True)),
    ]
    for value, expected in table:
        assert m.isinstance_table(value) == expected, value
    with pytest.raises(TypeError, match="no Python type is known"):
        m.isinstance_unexposed(1)


def test_globals_are_the_callers():
    assert m.globals_here() is globals()
    namespace = {"m": m}
    exec("result = m.globals_here()", namespace)
    assert namespace["result"] is namespace


def test_print_writes_to_sys_stdout_as_it_is(capsys):
    m.print_plain("a", None)
    m.print_keywords(1, 2, ", ", "!")
    m.print_nothing()
    assert capsys.readouterr().out == "a None 3\n1, 2!\n"
    with pytest.raises(TypeError):
        m.print_keywords(1, 2, 3, "")


def test_range_for_over_any_iterable():
    assert m.collect([1, 2]) == [1, 2] and m.collect("ab") == ["a", "b"]
    assert m.collect({"k": 1}) == ["k"] and m.collect(x * 2 for x in range(3)) == [0, 2, 4]
    assert m.collect([]) == [] and m.collect_values({"a": 3}) == [3]
    assert m.sum_item({"k": (1, 2, 3)}, "k") == 6
    with pytest.raises(TypeError, match="not iterable"):
        m.collect(5)
    with pytest.raises(RuntimeError, match="midway"):
        m.collect(Raising())
    item = object()
    before = sys.getrefcount(item)
    m.collect([item])
    assert sys.getrefcount(item) == before


def test_proxies_convert_as_results():
    assert m.middle([1, 2, 3, 4]) == [2, 3] and m.middle("abcd") == "bc"
    assert m.slice_of((1, 2, 3)) == (2, 3)
    assert m.attribute_of(3) == 3 and m.item_of({"k": "v"}, "k") == "v"
    with pytest.raises(KeyError):
        m.item_of({}, "missing")
    with pytest.raises(TypeError):
        m.middle(3)


def test_long_of_a_char_is_its_number():
    assert m.long_of_letter() == 97 and m.long_of_char("A") == 65


def test_calls_with_keywords_and_unpacking():
    assert m.call_keyword(echo) == ((1,), {"x": 2})
    assert m.call_keywords_only(echo) == ((), {"x": 1, "y": "two"})
    assert m.call_keyword_group(echo) == ((0,), {"x": 1, "y": 2})
    assert m.call_star(echo, [1, 2]) == ((0, 1, 2), {})
    assert m.call_star(echo, (i for i in range(2))) == ((0, 0, 1), {})
    assert m.call_star_star(echo, (1,), {"a": 2}) == ((1,), {"a": 2})
    assert m.call_mapping(echo, {"a": 1}) == ((), {"a": 1})
    assert m.call_mapping(echo, {}) == ((), {})
    assert m.call_everything(echo, [5], {"z": 3}) == ((1, 5), {"x": 2, "z": 3})
    assert m.call_two_mappings(echo, {"a": 1}, {"b": 2}) == ((), {"a": 1, "b": 2})
    items = [3, 1, 2]
    m.call_method_mapping(items, "sort", {"reverse": True})
    assert items == [3, 2, 1]


class Mapping(object):
    def keys(self):
        return ["a"]

    def __getitem__(self, key):
        return key.upper()


def test_calls_accept_any_mapping():
    assert m.call_mapping(echo, Mapping()) == ((), {"a": "A"})


def test_a_keyword_that_empties_its_dictionary_while_hashed_is_safe():
    source = {}

    class Emptying(str):
        def __hash__(self):
            source.clear()
            return str.__hash__(self)

    source[Emptying("a")] = [object()]
    source["b"] = [object()]
    args, kwargs = m.call_mapping(echo, source)
    assert args == () and "a" in kwargs


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: m.call_twice_x(echo), "echo\\(\\) got multiple values for keyword argument 'x'"),
        (lambda: m.call_twice_x(m.repr_of), "repr_of\\(\\) got multiple values"),
        (lambda: m.call_twice_x(m.Gadget), "Gadget\\(\\) got multiple values"),
        (lambda: m.call_x_and_mapping(echo, {"x": 2}), "got multiple values for keyword argument 'x'"),
        (lambda: m.call_two_mappings(echo, {"a": 1}, {"a": 2}), "multiple values .* 'a'"),
        (lambda: m.call_star(echo, 3), "echo\\(\\) argument after \\* must be an iterable, not int"),
        (lambda: m.call_mapping(echo, 3), "argument after \\*\\* must be a mapping, not int"),
        (lambda: m.call_mapping(echo, {1: 2}), "^keywords must be strings$"),
        (lambda: m.call_without_value(echo), "keyword argument 'x' has no value"),
        (lambda: m.call_unconvertible(echo), "No to_python .*unexposed"),
    ],
)
def test_calls_refuse_what_python_refuses(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_errors_of_the_callee_propagate():
    def needs_y(y):
        return y

    with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
        m.call_keyword(needs_y)


def helper_paths():
    m.contains([1], 1)
    m.repr_of([1])
    m.hash_of("x")
    m.isinstance_table(m.Gadget())
    m.collect({"a": 1})
    m.middle([1, 2, 3])
    m.call_everything(echo, [5], {"z": 3})
    m.call_mapping(echo, Mapping())
    m.globals_here()


def failing_helper_paths():
    for call in (lambda: m.contains(Raising(), 1), lambda: m.collect(Raising()),
                 lambda: m.call_twice_x(echo), lambda: m.call_mapping(echo, {1: 2}),
                 lambda: m.call_star(echo, 3), lambda: m.call_unconvertible(echo),
                 lambda: m.hash_of([]), lambda: m.item_of({}, "k")):
        try:
            call()
        except Exception:
            pass


@pytest.mark.parametrize("paths", [helper_paths, failing_helper_paths])
def test_helper_paths_do_not_leak(no_drift, paths):
    no_drift(paths, m)


INCLUDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include")
COMPILER = shutil.which("c++") or shutil.which("g++")
# The compiler runs without the sanitizer runtime the test suite may preload into Python.
ENVIRONMENT = dict((k, v) for k, v in os.environ.items()
                   if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS"))


def compile_call(statement, tmp_path):
    source = tmp_path / "call.cpp"
    source.write_text("#include <quorl/python.hpp>\nusing namespace quorl::python;\n"
                      "object call(object f, object a, object k) {\n  return " + statement +
                      ";\n}\n")
    return subprocess.run(
        [COMPILER, "-std=c++17", "-fsyntax-only", "-I" + INCLUDE,
         "-I" + sysconfig.get_paths()["include"], str(source)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, env=ENVIRONMENT)


@pytest.mark.skipif(COMPILER is None, reason="needs a C++ compiler")
@pytest.mark.parametrize("statement, accepted", [
    ('f(1, *a, arg("x") = 2, **k)', True),
    ('f(arg("x") = 2, *a, **k)', True),
    ('f(**k, arg("x") = 2)', True),
    ('f(arg("x") = 2, 1)', False),
    ('f(**k, 1)', False),
    ('f(**k, *a)', False),
])
def test_calls_out_of_python_order_do_not_compile(statement, accepted, tmp_path):
    result = compile_call(statement, tmp_path)
    if accepted:
        assert result.returncode == 0, result.stderr
    else:
        assert result.returncode != 0
        assert "arguments of a call follow Python's order" in result.stderr
