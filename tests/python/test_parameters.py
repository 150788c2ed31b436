"""Parameter kinds and star parameters (parameters): pos_only(), kw_only(), star_args and
star_kwargs follow Python's rules in calls, docstrings and the argument error."""
# Python 3 only: its module, parameters, is not built for 2.7.
# needs: python3
import re

import pytest

import parameters as m


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: m.kinds(1, 2), "1,2,3"),
        (lambda: m.kinds(1, b=2, c=4), "1,2,4"),
        (lambda: m.kinds(1, 2, c=5), "1,2,5"),
        (lambda: m.keywords_only(a=1, c=3), "1,2,3"),
        (lambda: m.keywords_only(c=3, b=0, a=1), "1,0,3"),
        (lambda: m.collect(1), (1, (), {})),
        (lambda: m.collect(1, 2, 3, x=4), (1, (2, 3), {"x": 4})),
        # A positional-only name may also appear among the extra keywords.
        (lambda: m.collect(1, a=5), (1, (), {"a": 5})),
        (lambda: m.collect_named(a=1, x=2), (1, (), {"x": 2})),
        (lambda: m.collect_named(1, 2, y=3), (1, (2,), {"y": 3})),
        (lambda: m.rest(), ((),)),
        (lambda: m.rest(1, "x", None), ((1, "x", None),)),
        (lambda: m.options("n"), {"name": "n"}),
        (lambda: m.options(name="n", a=1, b=[2]), {"a": 1, "b": [2], "name": "n"}),
        (lambda: m.options(**{"name": "n", "é": 1}), {"é": 1, "name": "n"}),
    ],
)
def test_calls(call, expected):
    assert call() == expected


@pytest.mark.parametrize(
    "call, note",
    [
        (lambda: m.kinds(a=1, b=2), "positional-only argument 'a' given by keyword"),
        (lambda: m.kinds(1, 2, 3), "too many positional arguments (takes at most 2, 3 given)"),
        (lambda: m.kinds(1), "missing argument 'b'"),
        (lambda: m.kinds(1, 2, d=4), "unexpected keyword argument 'd'"),
        (lambda: m.kinds(1, 2, b=4), "multiple values for argument 'b'"),
        (lambda: m.keywords_only(1, c=3), "too many positional arguments (takes at most 0, 1 given)"),
        (lambda: m.keywords_only(a=1), "missing argument 'c'"),
        (lambda: m.collect(), "missing argument 'a'"),
        (lambda: m.collect_named(1, a=2), "multiple values for argument 'a'"),
        (lambda: m.collect("x"), "argument 1 (a) of type str did not convert"),
        (lambda: m.options(1), "argument 1 (name) of type int did not convert"),
    ],
)
def test_refusals(call, note):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    assert len(info.value.__notes__) == 1
    assert info.value.__notes__[0].endswith(": " + note)


@pytest.mark.parametrize(
    "function, python, cpp",
    [
        (m.kinds, "kinds( (int)a, /, (int)b, *, (int)c=3) -> str", "kinds(int, /, int, *, int=3)"),
        (m.keywords_only, "keywords_only( *, (int)a, (int)b=2, (int)c) -> str", "keywords_only(*, int, int=2, int)"),
        (m.collect, "collect( (int)a, /, *args, **kwargs) -> tuple", "collect(int, /, *args, **kwargs)"),
        (m.collect_named, "collect_named( (int)a, *args, **kwargs) -> tuple", "collect_named(int, *args, **kwargs)"),
        (m.rest, "rest( *args) -> tuple", "rest(*args)"),
    ],
)
def test_docstrings(function, python, cpp):
    lines = function.__doc__.splitlines()
    assert lines[1] == python + " :"
    assert lines[-1].endswith(" " + cpp)


@pytest.mark.parametrize(
    "which, message",
    [
        (0, "pos_only() must come before kw_only() and name positional parameters"),
        (1, "kw_only() cannot be combined with star_args"),
    ],
)
def test_contradicting_groups_are_refused(which, message):
    with pytest.raises(TypeError, match=re.escape(message)):
        m.bad_kinds(which)


def test_argument_error_lines_show_kinds():
    with pytest.raises(TypeError) as info:
        m.kinds()
    assert str(info.value).endswith("\n    kinds(int a, /, int b, *, int c=3)")


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: m.collect(1, 2, x=3), None),
        (lambda: m.kinds(1, b=2), None),
        (lambda: m.options("n", a=1), None),
        (lambda: m.kinds(a=1, b=2), TypeError),
        (lambda: m.collect("x", 2, y=1), TypeError),
    ],
)
def test_no_drift(no_drift, call, error):
    no_drift(call, m, expect=error)
