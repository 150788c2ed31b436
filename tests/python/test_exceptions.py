"""Exception classes made by register_exception, translation while a Python error is pending
(chained as __context__), tracebacks through C++ and back, and the module docstring."""
# Python 3 only: its module is not built for 2.7 (the name of 2.7's module of exceptions).
# needs: python3
import gc
import pickle
import traceback
import weakref

import pytest

import exceptions as m


def test_module_docstring():
    assert m.__doc__ == "Exception classes made in one line."


@pytest.mark.parametrize(
    "cls, name, qualname, bases",
    [
        (m.ParseError, "ParseError", "ParseError", (Exception,)),
        (m.StrictError, "StrictError", "StrictError", (m.ParseError,)),
        (m.RangeProblem, "RangeProblem", "RangeProblem", (ValueError,)),
        (m.Silent, "Silent", "Silent", (LookupError,)),
        (m.Table.Error, "Error", "Table.Error", (Exception,)),
    ],
)
def test_classes_live_in_their_scope_with_the_modules_name(cls, name, qualname, bases):
    assert cls.__name__ == name and cls.__qualname__ == qualname
    assert cls.__module__ == "exceptions"
    assert cls.__bases__ == bases


@pytest.mark.parametrize(
    "raise_it, cls",
    [
        (m.throw_parse, m.ParseError),
        (m.throw_unterminated, m.ParseError),  # a derived C++ type without its own class
        (m.throw_strict, m.StrictError),
        (m.throw_range, m.RangeProblem),
        (m.throw_nested, m.Table.Error),
    ],
)
def test_cpp_exceptions_become_their_class_with_what_as_message(raise_it, cls):
    with pytest.raises(cls) as info:
        raise_it("line 3: unexpected '}'")
    assert type(info.value) is cls
    assert str(info.value) == "line 3: unexpected '}'"
    assert info.value.__context__ is None


def test_python_code_catches_them_through_their_bases():
    with pytest.raises(ValueError):
        m.throw_range("x")
    with pytest.raises(m.ParseError):
        m.throw_strict("x")
    with pytest.raises(LookupError) as info:
        m.throw_silent()
    assert type(info.value) is m.Silent and info.value.args == ()


def test_registered_exceptions_pickle_by_qualified_name():
    for error in (m.ParseError("a"), m.Table.Error("b")):
        copy = pickle.loads(pickle.dumps(error))
        assert type(copy) is type(error) and copy.args == error.args


def inner_failure():
    raise KeyError("inner")


@pytest.mark.parametrize(
    "translate, cls, message",
    [
        (m.call_then_parse_error, m.ParseError, "outer"),
        (m.call_then_out_of_range, IndexError, "outer"),
        (m.call_then_lookup_failure, KeyError, "'outer'"),  # register_exception_translator
        (lambda f, _: m.call_then_unknown(f), RuntimeError, "unidentifiable C++ exception"),
    ],
)
def test_a_translation_while_a_python_error_is_pending_chains_it(translate, cls, message):
    with pytest.raises(cls) as info:
        translate(inner_failure, "outer")
    error = info.value
    assert str(error) == message
    assert type(error.__context__) is KeyError and error.__context__.args == ("inner",)
    assert error.__cause__ is None
    frames = [f.name for f in traceback.extract_tb(error.__context__.__traceback__)]
    assert frames[-1] == "inner_failure"
    text = "".join(traceback.format_exception(type(error), error, error.__traceback__))
    assert "During handling of the above exception, another exception occurred" in text


def test_python_exceptions_keep_their_traceback_through_cpp():
    def level3():
        raise ValueError("deep")

    def level2():
        return m.call(level3)

    def level1():
        return m.call(level2)

    with pytest.raises(ValueError) as info:
        m.call(level1)
    frames = [f.name for f in traceback.extract_tb(info.value.__traceback__)]
    assert frames[-3:] == ["level1", "level2", "level3"]
    assert info.value.__context__ is None


def test_a_handler_that_takes_python_errors_sees_them_at_every_call():
    def fail():
        raise ValueError("plain")

    with pytest.raises(ValueError, match="^plain$"):
        m.call(fail)
    m.take_python_errors(True)
    try:
        with pytest.raises(LookupError, match="^taken by a handler$"):
            m.call(fail)
    finally:
        m.take_python_errors(False)
    with pytest.raises(ValueError, match="^plain$"):
        m.call(fail)


def test_result_passes_through_when_nothing_raises():
    assert m.call_then_parse_error(lambda: 7, "unused") == 7


@pytest.mark.parametrize("base", [3, "Exception", int, None])
def test_a_base_that_is_not_an_exception_class_is_refused(base):
    with pytest.raises(TypeError, match=r'register_exception\("Bad"\): the base must be an '
                                        r"exception class, not "):
        m.register_with_base(base)
    assert not hasattr(m, "Bad")


def test_caught_exceptions_and_their_chains_are_collected():
    def keep():
        try:
            m.call_then_parse_error(inner_failure, "outer")
        except m.ParseError as e:
            e.me = e  # a cycle through the instance dictionary, besides the traceback's
            return weakref.ref(e)

    watch = keep()
    gc.collect()
    assert watch() is None


@pytest.mark.parametrize(
    "call, cls",
    [
        (lambda: m.throw_parse("x"), m.ParseError),
        (lambda: m.throw_silent(), m.Silent),
        (lambda: m.call_then_parse_error(inner_failure, "outer"), m.ParseError),
        (lambda: m.call_then_out_of_range(inner_failure, "outer"), IndexError),
        (lambda: m.call(inner_failure), KeyError),
    ],
)
def test_no_reference_drift(no_drift, call, cls):
    no_drift(call, m, expect=cls)
