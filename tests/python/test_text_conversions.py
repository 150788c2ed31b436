# -*- coding: utf-8 -*-
"""Text beyond std::string: UTF-16 and UTF-32 strings both ways, wide string views to Python,
char16_t, char32_t and wchar_t as one-character str, and bytes for narrow strings once
enable_bytes_as_text() has been called (a subprocess checks the default)."""
# Python 3 only: its tests use Python 3's str, bytes and subprocess.run.
# needs: python3
# Its module lets std::string take bytes for the whole process.
# needs: own-process
import subprocess
import sys

import pytest

import text_conversions as m

GREETING = u"h\u00e9llo \U0001F600"


def argument_note(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    return "\n".join([str(info.value)] + getattr(info.value, "__notes__", []))


@pytest.mark.parametrize(
    "text, units16, units32",
    [(u"", 0, 0), (u"abc", 3, 3), (GREETING, 8, 7), (u"\U00010000\U0010FFFF", 4, 2), (u"a\0b", 3, 3)],
)
def test_utf16_and_utf32_strings_both_ways(text, units16, units32):
    assert m.echo16(text) == text and m.units16(text) == units16
    assert m.echo32(text) == text and m.units32(text) == units32
    assert m.echo_wide(text) == text


def test_bytes_are_decoded_as_utf8_for_wide_strings():
    assert m.echo16(GREETING.encode("utf-8")) == GREETING
    assert m.echo32(b"abc") == u"abc"
    with pytest.raises(UnicodeDecodeError):
        m.echo16(b"\xff")


@pytest.mark.parametrize("echo", [m.echo16, m.echo32])
def test_lone_surrogates_have_no_utf16_or_utf32_form(echo):
    with pytest.raises(UnicodeEncodeError):
        echo(u"a\ud800")


@pytest.mark.parametrize("echo", [m.echo16, m.echo32])
@pytest.mark.parametrize("value", [1, None, [u"a"], bytearray(b"a")])
def test_wide_strings_refuse_what_is_not_text(echo, value):
    argument_note(lambda: echo(value))


def test_wide_views_convert_to_python():
    assert m.view16() == m.view32() == m.view_wide() == GREETING


def test_invalid_code_units_raise_when_converted():
    with pytest.raises(UnicodeDecodeError):
        m.lone_surrogate16()
    with pytest.raises(UnicodeDecodeError):
        m.beyond_unicode32()


@pytest.mark.parametrize(
    "text, code",
    [(u"a", 97), (u"\0", 0), (u"\u00e9", 0xE9), (u"\uffff", 0xFFFF), (u"\ud800", 0xD800)],
)
def test_characters_in_the_basic_plane(text, code):
    assert m.ord16(text) == m.ord32(text) == m.ord_wide(text) == code
    assert m.chr16(code) == m.chr32(code) == m.chr_wide(code) == text


def test_characters_beyond_the_basic_plane():
    assert m.ord32(u"\U0001F600") == m.ord_wide(u"\U0001F600") == 0x1F600
    assert m.chr32(0x10FFFF) == m.chr_wide(0x10FFFF) == u"\U0010FFFF"


@pytest.mark.parametrize(
    "call, note",
    [
        (lambda: m.ord16(u"\U0001F600"), "character U+1F600 does not fit a char16_t (at most U+FFFF)"),
        (lambda: m.ord16(u"ab"), "a char16_t is one character, got 2"),
        (lambda: m.ord32(u""), "a char32_t is one character, got 0"),
        (lambda: m.ord_wide(u"abc"), "a wchar_t is one character, got 3"),
        (lambda: m.ord32(97), "of type int did not convert"),
        (lambda: m.ord16(b"a"), "of type bytes did not convert"),
        (lambda: m.ord32(None), "of type NoneType did not convert"),
    ],
)
def test_characters_refuse_what_is_not_one_fitting_character(call, note):
    assert note in argument_note(call)


def test_code_points_beyond_unicode_raise():
    with pytest.raises(ValueError, match="is not a Unicode code point"):
        m.chr32(0x110000)


@pytest.mark.parametrize(
    "function, python, cpp",
    [
        (m.echo16, "echo16( (str)arg1) -> str", "std::u16string echo16(std::u16string)"),
        (m.echo32, "echo32( (str)arg1) -> str", "std::u32string echo32(std::u32string)"),
        (m.view16, "view16() -> str", "std::u16string_view view16()"),
        (m.view_wide, "view_wide() -> str", "std::wstring_view view_wide()"),
        (m.ord16, "ord16( (str)arg1) -> int", "ord16(char16_t)"),
        (m.chr_wide, "chr_wide( (int)arg1) -> str", "wchar_t chr_wide("),
    ],
)
def test_signatures_name_str(function, python, cpp):
    assert python in function.__doc__ and cpp in function.__doc__


BEFORE_ENABLED = """
import text_conversions as m
for call in (lambda: m.string_bytes(b"a"), lambda: m.cstring_bytes(b"a"),
             lambda: m.view_bytes(b"a"), lambda: m.string_bytes(bytearray(b"a"))):
    try:
        call()
    except TypeError as e:
        assert type(e).__name__ == "ArgumentError", e
    else:
        raise SystemExit("bytes accepted before enable_bytes_as_text()")
assert m.path_text(b"/tmp/x") == "/tmp/x"  # paths take bytes always, as os.fspath does
print("refused")
"""


def test_bytes_are_refused_for_narrow_strings_by_default():
    run = subprocess.run([sys.executable, "-c", BEFORE_ENABLED], capture_output=True, text=True, timeout=60)
    assert run.stdout.strip() == "refused", run.stderr


@pytest.fixture(scope="module")
def bytes_enabled():
    m.enable_bytes()
    m.enable_bytes()  # a second call adds nothing


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: m.string_bytes(b"a\xff\0b"), b"a\xff\0b"),
        (lambda: m.string_bytes(bytearray(b"\x80x")), b"\x80x"),
        (lambda: m.string_bytes(u"\u00e9"), u"\u00e9".encode("utf-8")),  # str as before
        (lambda: m.cstring_bytes(b"abc"), b"abc"),
        (lambda: m.cstring_bytes(u"abc"), b"abc"),
        (lambda: m.cstring_bytes(None), None),
        (lambda: m.view_bytes(b"\xfe\0"), b"\xfe\0"),
        (lambda: m.view_bytes(u"xy"), b"xy"),
        (lambda: m.path_text(b"/tmp/\xc3\xa9"), u"/tmp/\u00e9"),
    ],
)
def test_bytes_convert_as_they_are(bytes_enabled, call, expected):
    assert call() == expected


@pytest.mark.parametrize(
    "call",
    [
        lambda: m.cstring_bytes(bytearray(b"a")),  # its buffer moves when it is resized
        lambda: m.view_bytes(bytearray(b"a")),
        lambda: m.path_text(bytearray(b"/tmp")),  # as os.fspath refuses it
        lambda: m.string_bytes(memoryview(b"a")),
        lambda: m.string_bytes(1),
    ],
)
def test_what_bytes_rules_still_refuse(bytes_enabled, call):
    argument_note(call)
