"""Conversion between Python objects and C++ values: built-in targets, user converters, lifetimes."""
# It checks types without built-in conversions, which other modules loaded in the same process
# may register (wchar_t).
# needs: own-process
import math
import re
import sys
import warnings

import pytest

import convert as m
from convert_values import (INTEGERS, POS, PYTHON_OWN, WRONG_OBJECTS, Complex, Float, Int,
                            IntWithFloat, RaisingFloat)



# Text is unicode in Python 3 and bytes in 2.7: their rules are tested apart.
python3_text = pytest.mark.skipif(sys.version_info[0] == 2, reason="Python 3's text rules")
python2_text = pytest.mark.skipif(sys.version_info[0] >= 3, reason="2.7's str, unicode and long")


def rvalue_error(cpp, python):
    """The rvalue TypeError's text, as a pattern that matches the whole message."""
    return re.escape("No registered converter was able to produce a C++ rvalue of type {} "
                     "from this Python object of type {}".format(cpp, python)) + "$"


def integer_cases():
    for name, (low, high, below, above) in INTEGERS.items():
        yield name, low, low, None
        yield name, high, high, None
        yield name, True, 1, None
        yield name, low - 1, None, below
        yield name, high + 1, None, above
        yield name, 10**30, None, PYTHON_OWN
        yield name, -(10**30), None, PYTHON_OWN


@pytest.mark.parametrize("name,value,expected,error", list(integer_cases()))
def test_integer_bounds(name, value, expected, error):
    convert = getattr(m, "to_" + name)
    assert getattr(m, "can_" + name)(value)  # stage 1 accepts every int; the range is stage 2's
    if error is None:
        result = convert(value)
        # int(expected): 2.7's int where the value fits a C long, its long where it does not.
        assert result == expected and type(result) is type(int(expected))
        return
    before = sys.getrefcount(value)
    with pytest.raises(OverflowError) as info:
        convert(value)
    if error is not PYTHON_OWN:
        assert str(info.value) == error
    else:
        assert "bad numeric conversion" not in str(info.value)
    del info
    assert sys.getrefcount(value) == before


class RaisingIndex(object):
    def __index__(self):
        raise ValueError("index refused")

    def __int__(self):
        raise ValueError("int refused")


@pytest.mark.parametrize("name", list(INTEGERS))
@pytest.mark.parametrize("value", [1.0, 2.5, None, "1", b"1", 1j, RaisingIndex(), [], object()],
                         ids=repr)
def test_integer_targets_refuse_non_integers(name, value):
    assert not getattr(m, "can_" + name)(value)
    before = sys.getrefcount(value)
    with pytest.raises(TypeError, match="No registered converter was able to produce a C[+][+] rvalue"):
        getattr(m, "to_" + name)(value)
    if value is not None:  # None's count moves with unrelated interpreter activity
        assert sys.getrefcount(value) == before


def test_integer_subclasses_convert_by_value():
    assert m.to_int(Int(-5)) == -5
    assert m.to_unsigned_char(Int(200)) == 200
    assert m.to_signed_char(-3) == -3
    with pytest.raises(TypeError, match=rvalue_error("int", "float")):
        m.to_int(1.0)


class BadBool(int):
    def __bool__(self):
        raise ValueError("no truth")

    __nonzero__ = __bool__  # 2.7's name


@pytest.mark.parametrize("value,expected", [(None, False), (True, True), (False, False), (2, True),
                                            (0, False), (-1, True), (Int(0), False)] + (
                                                [] if sys.version_info[0] == 2 else [(10**100, True)]))
def test_bool_accepts_none_and_integers(value, expected):
    assert m.to_bool(value) is expected


@pytest.mark.parametrize("value", [1.0, "x", b"", [], 0j])
def test_bool_refuses_other_objects(value):
    with pytest.raises(TypeError, match=rvalue_error("bool", type(value).__name__)):
        m.to_bool(value)


def test_bool_whose_truth_raises_reports_that_error():
    with pytest.raises(ValueError, match="no truth"):
        m.to_bool(BadBool(1))


class NonFloatFloat(float):
    def __float__(self):
        return "not a float"


class OnlyFloat(object):
    def __float__(self):
        return 1.0


@pytest.mark.parametrize("name", ["float", "double", "long_double"])
@pytest.mark.parametrize("value,expected", [(3, 3.0), (-2, -2.0), (True, 1.0), (0.25, 0.25),
                                            (Float(1.0), 42.0), (IntWithFloat(7), 0.5),
                                            (float("inf"), float("inf"))], ids=repr)
def test_floating_targets(name, value, expected):
    assert getattr(m, "to_" + name)(value) == expected


def test_floating_details():
    assert m.to_double(2**53 + 1) == float(2**53 + 1)
    assert math.isnan(m.to_double(float("nan")))
    assert m.to_float(1e300) == float("inf")  # out of float's range: the IEEE infinity
    assert m.to_float(0.1) == pytest.approx(0.1, rel=1e-7) and m.to_float(0.1) != 0.1
    with pytest.raises(OverflowError, match="too large to convert to float"):
        m.to_double(10**400)


@pytest.mark.parametrize("value,error,text", [
    (RaisingFloat(1.0), ZeroDivisionError, "float refused"),
    (NonFloatFloat(1.0), TypeError, "__float__ returned non-float"),
    (OnlyFloat(), TypeError, rvalue_error("double", "OnlyFloat")),
    ("1.5", TypeError, rvalue_error("double", "str")),
    (None, TypeError, rvalue_error("double", "NoneType")),
    (1j, TypeError, rvalue_error("double", "complex")),
], ids=repr)
def test_floating_failures(value, error, text):
    before = sys.getrefcount(value)
    with pytest.raises(error, match=text):
        m.to_double(value)
    if value is not None:  # None's count moves with unrelated interpreter activity
        assert sys.getrefcount(value) == before


@pytest.mark.parametrize("name", ["complex_float", "complex_double", "complex_long_double"])
@pytest.mark.parametrize("value,expected", [(3, 3 + 0j), (1 + 2j, 1 + 2j), (2.5, 2.5 + 0j),
                                            (Complex(0, -1), -1j), (Float(0.0), 42 + 0j),
                                            (True, 1 + 0j)], ids=repr)
def test_complex_targets(name, value, expected):
    result = getattr(m, "to_" + name)(value)
    assert type(result) is complex and result == expected


@pytest.mark.parametrize("value", ["1+2j", None, [1, 2]], ids=repr)
def test_complex_refuses_other_objects(value):
    with pytest.raises(TypeError, match="rvalue of type std::complex<double>"):
        m.to_complex_double(value)


class Str(str):
    def __str__(self):
        raise RuntimeError("str refused")

    def __len__(self):
        raise RuntimeError("len refused")


@python3_text
@pytest.mark.parametrize("value,expected", [
    ("abc", "abc"), ("", ""), ("\u00e9", "\u00e9"), ("a\0b\0", "a\0b\0"), ("\U0001f600", "\U0001f600"),
    (Str("sub"), "sub"),
], ids=repr)
@pytest.mark.parametrize("name", ["string", "string_cref", "wstring"])
def test_text_targets(name, value, expected):
    result = getattr(m, "to_" + name)(value)
    assert type(result) is str and result == expected


@python3_text
def test_string_is_utf8_and_bytes_are_refused():
    # U+00E9 converts to its two UTF-8 bytes: the round trip decodes them again.
    assert m.to_string("\u00e9") == "\u00e9"
    for value in [b"abc", bytearray(b"x"), 1, None]:
        assert not m.can_string(value)
        with pytest.raises(TypeError, match="rvalue of type std::string from"):
            m.to_string(value)
    with pytest.raises(UnicodeEncodeError):
        m.to_string("\ud800")


def test_wstring_decodes_bytes():
    assert m.to_wstring(b"ab\0c") == "ab\0c"
    assert m.to_wstring(b"") == ""
    with pytest.raises(UnicodeDecodeError):
        m.to_wstring(b"\xff")
    with pytest.raises(TypeError, match="rvalue of type std::wstring from"):
        m.to_wstring(1)


@python3_text
def test_char_takes_the_first_utf8_byte():
    assert m.to_char("xyz") == "x"
    assert m.to_char("") == "\0"
    assert m.can_char("\u00e9")
    # The first byte of a two-byte UTF-8 sequence is not text on its own.
    with pytest.raises(UnicodeDecodeError):
        m.to_char("\u00e9")
    for value in [b"x", 120, None]:
        assert not m.can_char(value)
        with pytest.raises(TypeError, match=rvalue_error("char", type(value).__name__)):
            m.to_char(value)
    # No UTF-8 form: not convertible, and no error left behind.
    assert not m.can_char("\ud800")


@python3_text
def test_char_pointer():
    assert m.to_char_ptr("hello") == "hello"
    assert m.to_char_ptr(None) is None
    with pytest.raises(TypeError, match="No registered converter was able to extract a C[+][+] pointer "
                                        "to type char from this Python object of type bytes"):
        m.to_char_ptr(b"hello")


def test_wchar_has_no_builtin_converter():
    with pytest.raises(TypeError, match=rvalue_error("wchar_t", "str")):
        m.to_wchar("x")


def test_extract_reference_value_is_built_once_and_kept():
    assert m.extract_twice("some text")


# ---- user converters and the registry order ------------------------------------------------------

def test_user_rvalue_converter_and_implicit_conversion():
    assert m.to_metres(("m", 2.5)) == ("m", 2.5)
    # Implicitly from anything that converts to double.
    assert m.to_metres(4) == ("m", 4.0)
    assert m.to_metres(Float(0.0)) == ("m", 42.0)
    for value in [("km", 1.0), "2", None]:
        assert not m.can_metres(value)
        with pytest.raises(TypeError, match=r"rvalue of type \(anonymous namespace\)::metres"):
            m.to_metres(value)
    # The converter's own failure (its extract<double> of the second item) comes through.
    with pytest.raises(TypeError, match=rvalue_error("double", "str")):
        m.to_metres(("m", "x"))


def test_registry_order_front_first_back_in_order():
    assert m.to_label((1,)) == "first"
    assert m.to_label([1]) == "late"
    assert m.to_label(None) == "late"


def test_implicit_conversion_cycle_terminates():
    for value in [1, None, "ping"]:
        assert not m.can_ping(value)
        with pytest.raises(TypeError, match=r"rvalue of type \(anonymous namespace\)::ping"):
            m.to_ping(value)


def test_second_to_python_registration_warns_and_is_ignored():
    text = ("to-Python converter for (anonymous namespace)::metres already registered; "
            "second conversion method ignored.")
    with pytest.warns(RuntimeWarning) as record:
        m.register_metres_again()
    assert [str(w.message) for w in record] == [text]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning) as info:
            m.register_metres_again()
        assert str(info.value) == text
    assert m.to_metres(1) == ("m", 1.0)


def test_expected_python_types():
    assert m.expected_pytype("unsigned long") is int
    # The widths that may exceed a C long name Python 2's arbitrary-precision long.
    assert m.expected_pytype("long long") is m.expected_pytype("unsigned long long") is (
        int if sys.version_info[0] >= 3 else long)  # noqa: F821 (Python 2's long)
    assert m.expected_pytype("char const*") is str
    assert m.expected_pytype("complex") is complex
    assert m.expected_pytype("int result") is int
    assert m.expected_pytype("metres result") is tuple
    # Two converters with different types (tuple and float): no single expected type.
    assert m.expected_pytype("metres") is None


@python3_text
def test_values_passed_to_python_calls():
    args = m.call_with_values(lambda *a: a)
    assert args == (7, 2.5, "t\0x", True, "c", 1 - 1j, "w\u00e9", 2**64 - 1, ("m", 3.0), None)
    assert [type(a) for a in args[:4]] == [int, float, str, bool]


def test_value_without_to_python_converter():
    with pytest.raises(TypeError, match="No to_python [(]by-value[)] converter found for C[+][+] type: "
                                        r"\(anonymous namespace\)::unconvertible"):
        m.object_of_unconvertible()


# ---- lvalues, shared_ptr and results of Python calls -------------------------------------------

def test_references_and_pointers_find_the_held_object():
    w = m.make_widget(9)
    assert m.widget_ref_id(w) == 9
    assert m.widget_ptr_id(w) == 9
    assert m.widget_ptr_id(None) is None
    with pytest.raises(TypeError, match=r"extract a C\+\+ reference to type \(anonymous namespace\)::widget "
                                        "from this Python object of type NoneType"):
        m.widget_ref_id(None)
    with pytest.raises(TypeError, match=r"extract a C\+\+ pointer to type \(anonymous namespace\)::widget "
                                        "from this Python object of type int"):
        m.widget_ptr_id(3)


def test_shared_ptr_keeps_the_python_owner_alive():
    start = m.widget_alive()
    w = m.make_widget(4)
    before = sys.getrefcount(w)
    assert m.keep_shared(w) == 4
    assert sys.getrefcount(w) == before + 1  # the deleter's reference
    # Converting the pointer back gives the very object it came from.
    assert m.kept_object() is w
    del w
    assert m.widget_alive() == start + 1
    m.drop_shared()
    assert m.widget_alive() == start
    assert m.keep_shared(None) == -1
    assert m.kept_object() is None
    with pytest.raises(TypeError, match="rvalue of type std::shared_ptr<"):
        m.keep_shared(1.5)


def wrapped_class():
    base = m.wrapped_base()
    return type(base)("Gadget", (base,), {})


@pytest.mark.parametrize("kind", ["value", "shared"])
def test_wrapped_instances_convert_by_value_reference_and_shared_ptr(kind):
    o = wrapped_class()()
    assert m.gadget_views(o) is None  # no holder yet: nothing to find
    m.hold(o, kind, 11)
    # A shared_ptr to an object held by value, or by a non-null shared_ptr, is made from the Python
    # object: its deleter keeps that object alive.
    assert m.gadget_views(o) == (11, 11, 11, -1)
    before = sys.getrefcount(o)
    m.keep_gadget(o)
    assert sys.getrefcount(o) == before + 1
    assert m.kept_gadget_object() is o
    assert sys.getrefcount(o) == before


def test_reference_results_of_python_calls():
    start = m.widget_alive()
    with pytest.raises(ReferenceError, match="Attempt to return dangling reference to object of type: "
                                             r"\(anonymous namespace\)::widget"):
        m.call_for_reference(lambda: m.make_widget(1))
    with pytest.raises(ReferenceError, match="dangling pointer"):
        m.call_for_pointer(lambda: m.make_widget(1))
    assert m.widget_alive() == start  # the released result died
    w = m.make_widget(5)
    before = sys.getrefcount(w)
    assert m.call_for_reference(lambda: w) == 5
    assert m.call_for_pointer(lambda: w) == 5
    assert m.call_for_pointer(lambda: None) is None
    held = [1.5]
    with pytest.raises(TypeError, match="extract a C[+][+] pointer to type"):
        m.call_for_pointer(lambda: held[0])
    assert sys.getrefcount(w) == before
    with pytest.raises(KeyError):
        m.call_for_reference(lambda: {}["missing"])


def test_by_value_results_of_python_calls():
    big = 2**40
    before = sys.getrefcount(big)
    assert m.call_for_int(lambda: 12) == 12
    with pytest.raises(OverflowError, match=POS):
        m.call_for_int(lambda: big)
    with pytest.raises(TypeError, match=rvalue_error("int", "str")):
        m.call_for_int(lambda: "12")
    assert sys.getrefcount(big) == before


# ---- leaks, on the debug interpreter -------------------------------------------------------------

@pytest.mark.parametrize("call,error", [
    (lambda: m.to_int(5), None),
    (lambda: m.to_int(2**40), OverflowError),
    (lambda: m.to_unsigned_int(-1), OverflowError),
    (lambda: m.to_int(1.5), TypeError),
    (lambda: m.to_string("t\u00e9xt"), None),
    (lambda: m.to_wstring(b"\xff"), UnicodeDecodeError),
    (lambda: m.to_double(RaisingFloat(1.0)), ZeroDivisionError),
    (lambda: m.to_metres(3), None),
    (lambda: m.keep_shared(m.make_widget(1)), None),
    (lambda: m.call_for_reference(lambda: m.make_widget(1)), ReferenceError),
    (lambda: m.call_with_values(lambda *a: None), None),
])
def test_no_reference_drift(no_drift, call, error):
    no_drift(call, m, expect=error)


def test_shared_ptr_alive_at_exit_does_not_touch_the_finalised_interpreter():
    import os
    import subprocess

    code = "import convert as m; m.keep_shared(m.make_widget(1)); print('done')"
    # The abandoned reference is a deliberate leak at exit; the leak checker would report it.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, env=env)
    out, err = child.communicate()
    assert child.returncode == 0, err
    assert out == "done\n"


# ---- every converter against every kind of wrong object -----------------------------------------

ALL_TARGETS = list(INTEGERS) + [
    "bool", "float", "double", "long_double", "complex_float", "complex_double",
    "complex_long_double", "char", "char_ptr", "wstring", "string", "string_cref", "metres", "label",
    "ping", "wchar"]


EXPECTED_FAILURES = (TypeError, OverflowError, ArithmeticError, UnicodeError)


@pytest.mark.parametrize("name", ALL_TARGETS)
def test_every_converter_against_wrong_objects(name):
    convert, check = getattr(m, "to_" + name), getattr(m, "can_" + name)
    for value in WRONG_OBJECTS:
        before = sys.getrefcount(value)
        accepted = check(value)
        try:
            convert(value)
        except EXPECTED_FAILURES as e:
            # Refused in stage 1: the rvalue TypeError; accepted but failing in stage 2: Python's
            # or the library's own error, never a SystemError from a pending indicator.
            assert not isinstance(e, SystemError)
            if not accepted:
                assert isinstance(e, TypeError) and "No registered converter" in str(e), (value, e)
        else:
            assert accepted, value
        if value is not None:  # None's count moves with every frame and exception
            assert sys.getrefcount(value) == before, value


# ---- 2.7's rules: int and long, str and unicode ------------------------------------------------

NO_RVALUE = "No registered converter was able to produce a C\\+\\+ rvalue of type %s"


class FloatSubclass(float):
    def __float__(self):
        return 9.0


def python2_values():
    """(function, value, expected) rows of 2.7's accepted values (long is 2.7's builtin)."""
    big = long  # noqa: F821
    return [
        (m.to_int, True, 1), (m.to_int, big(7), 7), (m.to_long, -5, -5),
        (m.to_bool, None, False), (m.to_bool, 2, True), (m.to_bool, 0, False),
        (m.to_unsigned_char, 255, 255), (m.to_signed_char, -128, -128),
        (m.to_unsigned_long_long, 2 ** 63, 2 ** 63), (m.to_long_long, -(2 ** 63), int(-(2 ** 63))),
        (m.to_double, 3, 3.0), (m.to_double, big(2), 2.0),
        (m.to_double, FloatSubclass(2.5), 9.0),  # through the subclass's own __float__
        (m.to_complex_double, 3, 3 + 0j), (m.to_complex_double, big(2), 2 + 0j),
        (m.to_complex_double, 1 + 2j, 1 + 2j), (m.to_complex_double, 0.5, 0.5 + 0j),
        (m.to_complex_double, FloatSubclass(1.0), 9 + 0j),
        (m.to_char, "abc", "a"), (m.to_char, "", "\0"),
        (m.to_string, "a\0b", "a\0b"), (m.to_string, "\xff", "\xff"),
        (m.to_char_ptr, "xy", "xy"),
        (m.to_wstring, u"ab\u20ac", u"ab\u20ac"), (m.to_wstring, "ab", u"ab"),
    ]


@python2_text
def test_2_7_accepted_values_and_their_result_types():
    for function, value, expected in python2_values():
        result = function(value)
        assert (result, type(result)) == (expected, type(expected)), (function.__name__, value)
    big = long  # noqa: F821
    assert type(m.to_long_long(5)) is int and type(m.to_unsigned_long(big(5))) is int
    assert type(m.to_unsigned_long_long(2 ** 63)) is big


@python2_text
def test_2_7_refused_values_and_their_messages():
    big = long  # noqa: F821
    rows = [
        (m.to_bool, big(2), TypeError, NO_RVALUE % "bool" + " from this Python object of type long"),
        (m.to_unsigned_char, 300, OverflowError, "^bad numeric conversion: positive overflow$"),
        (m.to_unsigned_char, -1, OverflowError, "^can't convert negative value to unsigned$"),
        (m.to_signed_char, -200, OverflowError, "^bad numeric conversion: negative overflow$"),
        (m.to_unsigned_int, big(-1), OverflowError, "negative"),
        (m.to_unsigned_long_long, -1, OverflowError, "^bad numeric conversion: negative overflow$"),
        (m.to_long, big(2) ** 70, OverflowError, ""),
        (m.to_double, big(2) ** 2000, OverflowError, ""),
        (m.to_int, 1.5, TypeError, NO_RVALUE % "int" + " from this Python object of type float"),
        (m.to_char, u"a", TypeError, NO_RVALUE % "char" + " from this Python object of type unicode"),
        (m.to_string, u"a", TypeError,
         NO_RVALUE % "std::string" + " from this Python object of type unicode"),
    ]
    for function, value, error, text in rows:
        with pytest.raises(error, match=text):
            function(value)
    # A byte string that the default encoding (ASCII) cannot decode: Python's own error.
    with pytest.raises(UnicodeDecodeError):
        m.to_wstring("\xff")
    for value in ("1", None, [1]):
        assert not m.can_complex_double(value)


@python2_text
def test_2_7_registry_texts_are_str_and_values_passed_to_python():
    with warnings.catch_warnings(record=True) as record:
        warnings.simplefilter("always")
        m.register_metres_again()
    assert type(record[0].message.args[0]) is str
    with pytest.raises(TypeError) as info:
        m.object_of_unconvertible()
    assert type(info.value.args[0]) is str
    args = m.call_with_values(lambda *args: args)
    assert [type(a) for a in args] == [int, float, str, bool, str, complex, UNICODE, LONG, tuple,
                                       type(None)]
    assert args[:5] == (7, 2.5, "t\0x", True, "c")
    assert (args[6], args[7]) == (u"w\xe9", 2 ** 64 - 1)


if sys.version_info[0] == 2:
    UNICODE, LONG = unicode, long  # noqa: F821
