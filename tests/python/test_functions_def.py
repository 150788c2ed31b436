# -*- coding: utf-8 -*-
"""def: C++ callables bound with keywords, defaults, docstrings and policies (functions_def)."""
import gc
import sys
import weakref

import pytest

import functions_def as m

PY2 = sys.version_info[0] == 2
# The string type that is not this Python's str: bytes in Python 3, unicode in 2.7.
OTHER_TEXT = u"x" if PY2 else b"x"
# Text with a lone surrogate: Python 3's str cannot be encoded as UTF-8 (2.7's str is bytes).
UNENCODABLE = [] if PY2 else [u"\ud800"]


def argument_error(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    return str(info.value)


class text_subclass(str):
    pass


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: m.add(1), 2),
        (lambda: m.add(2, 3), 5),
        (lambda: m.add(b=5, a=1), 6),
        (lambda: m.add(1, b=7), 8),
        (lambda: m.add(True, 2), 3),
        (lambda: m.add_positional(4, 5), 9),
        (lambda: m.scale(2), 5.0),
        (lambda: m.scale(1.5), 3.75),
        (lambda: m.nothing(), None),
        (lambda: m.kw(1, c=5), 125),
        (lambda: m.kw(1), 123),
        (lambda: m.kw(c=9, a=1, b=0), 109),
        # keyword names that are not interned, or not exact strings, still match by value
        (lambda: m.kw(1, **{"".join(["c"]): 5}), 125),
        (lambda: m.kw(**{"".join("a"): 1, "".join("b"): 0, "".join("c"): 9}), 109),
        (lambda: m.kw(1, **{text_subclass("c"): 5}), 125),
        (lambda: m.concat("hello"), "hellohello"),
        (lambda: m.concat("é\0x"), "é\0xé\0x"),
        (lambda: m.big(2**62), 2**62),
        (lambda: m.big(int(-(2**63))), int(-(2**63))),  # an int on 2.7 too: it fits a C long
        (lambda: m.narrow(65535), 65535),
        (lambda: m.negate(True), False),
        (lambda: m.greeting(), "hi"),
        (lambda: m.stored_text(), "stored"),
        (lambda: m.stored_text_copy(), "stored"),
        (lambda: m.stored_number(), 7),
        (lambda: m.lambda_square(5), 25),
        (lambda: m.noexcept_lambda(1.5), -1.5),
        (lambda: m.over("x"), "str:x"),
        (lambda: m.over(1.5), "double:1.500000"),
        (lambda: m.over(1, 2), "int,int:3"),
        (lambda: m.volume(2), 12),
        (lambda: m.volume(2, 3), 18),
        (lambda: m.volume(2, 3, 4), 24),
        (lambda: m.volume(2, b=5), 30),
        (lambda: m.volume(c=1, b=1, a=2), 2),
        (lambda: m.volume_positional(1, 2), 6),
        (lambda: m.raw(1, 2, x=3), ((1, 2), {"x": 3})),
        (lambda: m.raw(x=3), ((), {"x": 3})),
        (lambda: m.raw_lambda(1, 2, 3), 3),
    ],
)
def test_calls(call, expected):
    result = call()
    assert result == expected and type(result) is type(expected)


def test_stateful_callables_keep_their_state():
    assert m.lambda_capture(1) + 1 == m.lambda_capture(1)
    first = m.functor(2)
    assert m.functor(times=1) == first + 3


@pytest.mark.parametrize(
    "call",
    [
        lambda: m.add("x"),
        lambda: m.add(1.5),
        lambda: m.add(),
        lambda: m.add(1, 2, 3),
        lambda: m.add(1, c=2),
        lambda: m.add(1, a=2),
        lambda: m.add_positional(1, b=2),
        lambda: m.scale("1"),
        lambda: m.scale(None),
        lambda: m.concat(OTHER_TEXT),
        lambda: m.concat(1),
        lambda: m.negate("yes"),
        lambda: m.nothing(1),
        lambda: m.over([]),
        lambda: m.volume(),
        lambda: m.volume(2, c=1),  # the C++ defaults are not keyword defaults
        lambda: m.volume_positional(1),
        lambda: m.volume_positional(1, b=2),
        lambda: m.raw(),
    ],
)
def test_mismatches_raise_argument_error(call):
    argument_error(call)


@pytest.mark.parametrize(
    "call, exception, message",
    [
        (lambda: m.narrow(70000), OverflowError, "bad numeric conversion: positive overflow"),
        (lambda: m.narrow(-1), OverflowError, None),
        (lambda: m.big(2**70), OverflowError, None),
        (lambda: m.add(10**30), OverflowError, None),
        (lambda: m.throws_range(1), IndexError, "index out of range"),
        (lambda: m.throws_python(1), KeyError, "from C++"),
    ] + [(lambda: m.concat(text), UnicodeEncodeError, None) for text in UNENCODABLE],
)
def test_conversion_and_cpp_errors(call, exception, message):
    with pytest.raises(exception) as info:
        call()
    if message:
        assert message in str(info.value)


def test_argument_error_lists_overloads_newest_first():
    assert argument_error(lambda: m.over([])).split("\n") == [
        "Python argument types in",
        "    functions_def.over(list)",
        "did not match C++ signature:",
        "    over(int, int)",
        "    over(double)",
        "    over(" + m.concat.__doc__.split("\n")[-1].split("(")[1].rstrip(")") + ")",
    ]
    assert argument_error(lambda: m.add("x")).endswith("did not match C++ signature:\n    add(int a, int b=1)")


def test_docstrings():
    assert m.add.__doc__.split("\n") == [
        "",
        "add( (int)a [, (int)b=1]) -> int :",
        "    Adds two integers.",
        "",
        "    C++ signature :",
        "        int add(int [,int=1])",
    ]
    assert m.kw.__doc__.split("\n")[1:3] == ["kw( (int)a [, (int)b=2 [, (int)c=3]]) -> int :", "    Keywords."]
    assert m.volume.__doc__.split("\n")[1] == "volume( (int)a [, (int)b [, (int)c]]) -> int :"
    assert m.volume.__doc__.split("\n")[-1] == "        int volume(int [,int [,int]])"
    assert m.volume_positional.__doc__.split("\n")[1] == "volume_positional( (int)arg1, (int)arg2 [, (int)arg3]) -> int :"
    assert m.nothing.__doc__.split("\n")[1] == "nothing() -> None :"
    assert m.nothing.__doc__.split("\n")[-1] == "        void nothing()"
    assert m.scale.__doc__.split("\n")[1] == "scale( (float)arg1) -> float :"
    assert m.concat.__doc__.split("\n")[1] == "concat( (str)arg1) -> str :"
    assert m.negate.__doc__.split("\n")[1] == "negate( (bool)arg1) -> bool :"
    assert m.raw.__doc__.split("\n")[1:3] == ["object raw(tuple args, dict kwds) :", "    Collects."]
    assert m.functor.__doc__.split("\n")[1] == "functor( (int)times) -> int :"
    assert m.over.__doc__.count("C++ signature") == 3


def test_function_attributes():
    assert m.add.__name__ == "add" and m.add.__module__ == "functions_def"
    assert type(m.add).__name__ == "function"


def test_custodian_and_ward():
    class Box(object):
        pass

    custodian, ward = Box(), Box()
    probe = weakref.ref(ward)
    assert m.tie(custodian, ward) is custodian
    del ward
    gc.collect()
    assert probe() is not None  # kept alive by the custodian
    del custodian
    gc.collect()
    assert probe() is None

    custodian, ward = Box(), Box()
    probe = weakref.ref(ward)
    m.tie_result(custodian, ward)
    del ward
    gc.collect()
    assert probe() is not None
    del custodian
    gc.collect()
    assert probe() is None


def test_custodian_errors():
    with pytest.raises(TypeError):
        m.tie(1, 2)  # an int cannot be a custodian (no weak references)
    with pytest.raises(IndexError, match="argument index out of range"):
        m.tie_out_of_range(object(), object())


def test_reference_counts_unchanged():
    text = "some text value"
    big = 2**40
    before = sys.getrefcount(text), sys.getrefcount(big)
    for _ in range(5):
        m.concat(text)
        m.big(big)
        with pytest.raises(TypeError):
            m.add(text)
        with pytest.raises(OverflowError):
            m.narrow(big)
        m.raw(text, x=big)
        with pytest.raises(TypeError):
            m.volume(text, b=big)
    assert (sys.getrefcount(text), sys.getrefcount(big)) == before


@pytest.mark.parametrize(
    "call, expect",
    [
        (lambda: m.add(1, 2), None),
        (lambda: m.add(1), None),
        (lambda: m.kw(1, c=5), None),
        (lambda: m.concat("hello"), None),
        (lambda: m.over(3), None),
        (lambda: m.volume(2, b=3), None),
        (lambda: m.raw(1, x=2), None),
        (lambda: m.add("x"), TypeError),
        (lambda: m.narrow(10**6), OverflowError),
        (lambda: m.throws_range(1), IndexError),
    ],
)
def test_no_reference_drift(no_drift, call, expect):
    no_drift(call, m, expect=expect)


class IntSub(int):
    pass


class FloatSub(float):
    def __float__(self):
        return 99.0


class StrSub(str):
    pass


class Floaty(object):
    def __float__(self):
        return 2.5


@pytest.mark.parametrize(
    "name, arg, expected",
    [
        ("as_int", 5, 5),
        ("as_int", True, 1),
        ("as_int", IntSub(6), 6),
        ("as_double", 2, 2.0),
        ("as_double", True, 1.0),
        ("as_double", IntSub(3), 3.0),
        ("as_double", 1.25, 1.25),
        ("as_double", FloatSub(1.5), 99.0),  # a subclass's __float__ is honoured (registry path)
        ("as_float", 0.5, 0.5),
        ("as_unsigned", 4000000000, 4000000000),
        ("as_ulonglong", 2**64 - 1, 2**64 - 1),
        ("as_string", "text", "text"),
        ("as_string", StrSub("sub"), "sub"),
        ("as_wstring", u"wide \xe9", u"wide \xe9"),
        ("as_wstring", b"bytes", u"bytes"),
        ("as_cstring", "c", "text:c"),
        ("as_cstring", None, "null"),
        ("as_short", 3, 3),
        ("as_short", "seven", 7),  # the inserted converter wins over the shortcut
    ],
)
def test_builtin_argument_conversions(name, arg, expected):
    result = getattr(m, name)(arg)
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize(
    "name, arg",
    [
        ("as_int", 1.5), ("as_int", "1"), ("as_int", None), ("as_int", []), ("as_int", b"1"),
        ("as_double", "1.5"), ("as_double", None), ("as_double", Floaty()), ("as_double", ()),
        ("as_string", OTHER_TEXT), ("as_string", 1), ("as_string", None), ("as_string", {}),
        ("as_wstring", 1), ("as_cstring", 1), ("as_cstring", OTHER_TEXT),
        ("as_short", "eight"),
    ] + [("as_cstring", text) for text in UNENCODABLE],
)
def test_builtin_argument_rejections(name, arg):
    argument_error(lambda: getattr(m, name)(arg))


@pytest.mark.parametrize(
    "name, arg, exception",
    [
        ("as_int", 2**31, OverflowError),
        ("as_int", -(2**31) - 1, OverflowError),
        ("as_unsigned", -1, OverflowError),
        ("as_unsigned", 2**32, OverflowError),
        ("as_ulonglong", 2**64, OverflowError),
        ("as_double", 10**400, OverflowError),
        ("as_wstring", b"\xff", UnicodeDecodeError),
    ] + [("as_string", text, UnicodeEncodeError) for text in UNENCODABLE],
)
def test_builtin_argument_errors(name, arg, exception):
    with pytest.raises(exception):
        getattr(m, name)(arg)


def test_methods_of_a_wrapped_class():
    w = m.Widget(3)
    assert w.get() == 3 and w.bump(2) == 5 and w.bump(1) == 6
    w.set(v=9)
    assert w.get() == 9
    assert m.Widget.set.__doc__.split("\n")[1] == "set( (Widget)arg1, (int)v) -> None :"
    message = argument_error(lambda: w.set("x"))
    assert message.split("\n")[:3] == [
        "Python argument types in",
        "    Widget.set(Widget, str)",
        "did not match C++ signature:",
    ]
    assert message.split("\n")[3].endswith("widget {lvalue}, int v)")
    get = getattr(m.Widget.get, "im_func", m.Widget.get)  # the function behind 2.7's unbound method
    argument_error(lambda: get(5))  # self of the wrong type


def test_manage_new_object_takes_ownership():
    gc.collect()
    before = m.widgets_alive()
    w = m.make_widget(4)
    assert type(w) is m.Widget and w.get() == 4 and m.widgets_alive() == before + 1
    del w
    gc.collect()
    assert m.widgets_alive() == before
    assert m.no_widget() is None
    assert m.make_widget.__doc__.split("\n")[1] == "make_widget( (int)arg1) -> Widget :"


def test_reference_existing_object_refers_to_the_same_object():
    m.shared_widget()  # made on first use
    gc.collect()
    before = m.widgets_alive()
    a = m.shared_widget()
    a.set(7)
    assert m.shared_widget().get() == 7 and m.widgets_alive() == before
    del a
    gc.collect()
    assert m.widgets_alive() == before  # not owned: not deleted


def test_opaque_pointer_round_trip():
    s = m.make_secret()
    assert m.read_secret(s) == 42 and m.read_secret(None) == -1
    assert m.make_secret() is not s and m.read_secret(m.make_secret()) == 42
    with pytest.raises(TypeError):
        type(s)()
    # The opaque type names the library as its module (no "builtin type without __module__").
    assert type(s).__module__ == "Quorl.Python" and type(s).__name__.endswith("secret")
    argument_error(lambda: m.read_secret(1))
    argument_error(lambda: m.read_secret(m.Widget(1)))


def test_defaults_are_converted_when_bound():
    with pytest.raises(TypeError, match="unconvertible"):
        m.function_with_unconvertible_default()
    default = object()
    before = sys.getrefcount(default)
    f = m.function_with_default(7)
    assert f() == 7 and f(x=3) == 3
    g = m.function_with_default(default)
    assert sys.getrefcount(default) == before + 1
    del g
    assert sys.getrefcount(default) == before


@pytest.mark.skipif(not PY2, reason="2.7's long, unicode keyword names and str texts")
def test_2_7_long_arguments_unicode_keywords_and_str_texts():
    big = long  # noqa: F821 (2.7's long)
    assert (m.add(big(2), 3), m.over(1, big(2))) == (5, "int,int:3")
    assert m.kw(1, **{u"c": 5}) == 125  # 2.7 passes unicode keyword names through
    for text in (m.add.__doc__, m.add.__name__, m.volume.__doc__):
        assert type(text) is str
    with pytest.raises(TypeError) as info:
        m.add("1")
    assert type(info.value).__name__ == "ArgumentError" and type(str(info.value)) is str
