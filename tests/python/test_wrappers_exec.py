"""import, eval, exec, exec_statement and exec_file called from C++ code that Python called."""
import sys

import pytest

import wrappers as w

run = w.run

MODULE_MARKER = "the test module's globals"


def test_default_namespace_is_the_calling_frames_globals():
    # The C++ code runs inside a call from this module, so its globals are the defaults.
    assert run("eval", "MODULE_MARKER") == MODULE_MARKER
    run("exec", "written_by_exec = 1")
    assert globals().pop("written_by_exec") == 1


def test_explicit_globals_and_locals():
    g = {}
    run("exec", "x = 1", g)
    assert g["x"] == 1
    g, l = {"y": 2}, {}
    run("exec", "x = y + 1", g, l)
    assert l == {"x": 3} and "x" not in g
    assert run("eval", "a * 2", {}, {"a": 21}) == 42
    # Locals may be any mapping.

    class Mapping(dict):
        def __getitem__(self, k):
            return "mapped " + k if k == "q" else super(Mapping, self).__getitem__(k)

    assert run("eval", "q", {}, Mapping()) == "mapped q"


def test_results_of_each_mode():
    assert run("eval", "1 + 2", {}) == 3
    assert run("exec", "1 + 2", {}) is None
    shown = []
    old = sys.displayhook
    sys.displayhook = shown.append
    try:
        assert run("exec_statement", "6 * 7", {}) is None
    finally:
        sys.displayhook = old
    assert shown == [42]


@pytest.mark.parametrize(
    "op, text, error",
    [
        ("eval", "1 +", SyntaxError),
        ("exec", "def (", SyntaxError),
        ("exec_statement", "x = 1; y = ", SyntaxError),
        ("eval", "undefined_name_here", NameError),
        ("exec", "raise KeyError('from the code')", KeyError),
        ("import", "no_such_module_anywhere", ImportError),
        ("import", "xml.no_such_submodule", ImportError),
    ],
)
def test_python_errors_propagate(op, text, error):
    with pytest.raises(error):
        run(op, text, {}) if op != "import" else run(op, text)


def test_import():
    import json

    assert run("import", "json") is json
    assert run("import", "os.path") is sys.modules["os.path"]


# Source text is the str of this Python: bytes are not text in Python 3, unicode is not in 2.7.
NOT_TEXT = [None, 42] + ([b"1"] if sys.version_info[0] >= 3 else [u"1"])


@pytest.mark.parametrize("op", ["import", "eval", "exec", "exec_statement", "exec_file"])
@pytest.mark.parametrize("text", NOT_TEXT)
def test_text_that_is_not_a_string_is_a_type_error(op, text):
    with pytest.raises(TypeError, match=r"must be a string, not"):
        run(op, text)


@pytest.mark.parametrize("op", ["import", "eval", "exec", "exec_statement", "exec_file"])
def test_text_with_nul_is_a_value_error(op):
    with pytest.raises(ValueError, match="NUL"):
        run(op, "1\0 + 1")


@pytest.mark.skipif(sys.version_info[0] == 2, reason="2.7's source text is bytes: nothing to encode")
@pytest.mark.parametrize("op", ["import", "eval", "exec", "exec_statement", "exec_file"])
def test_text_that_cannot_be_encoded_is_a_unicode_error(op):
    with pytest.raises(UnicodeEncodeError):
        run(op, "x = '\ud800'")


@pytest.mark.parametrize("op", ["eval", "exec", "exec_statement", "exec_file"])
def test_bad_namespaces_are_type_errors(op):
    with pytest.raises(TypeError, match="globals must be a dict, not list"):
        run(op, "1", [])
    with pytest.raises(TypeError, match="locals must be a mapping, not int"):
        run(op, "1", {}, 5)


def test_exec_file(tmp_path):
    source = tmp_path / "script.py"
    source.write_text("import sys\nvalue = len(sys.argv) * 0 + 7\n")
    g = {}
    assert run("exec_file", str(source), g) is None
    assert g["value"] == 7
    g, l = {}, {}
    run("exec_file", str(source), g, l)
    assert l["value"] == 7 and "value" not in g


def test_exec_file_errors(tmp_path):
    missing = str(tmp_path / "missing.py")
    with pytest.raises(ValueError) as info:
        run("exec_file", missing, {})
    assert str(info.value) == missing + " : no such file"
    if sys.version_info[0] == 2:  # 2.7's file object refuses a directory: it cannot be opened
        with pytest.raises(ValueError) as info:
            run("exec_file", str(tmp_path), {})
        assert str(info.value) == str(tmp_path) + " : no such file"
    else:
        with pytest.raises(IsADirectoryError):
            run("exec_file", str(tmp_path), {})
    broken = tmp_path / "broken.py"
    broken.write_text("x = (\n")
    with pytest.raises(SyntaxError) as info:
        run("exec_file", str(broken), {})
    assert info.value.filename == str(broken)
    raising = tmp_path / "raising.py"
    raising.write_text("raise LookupError('inside the file')\n")
    with pytest.raises(LookupError, match="inside the file"):
        run("exec_file", str(raising), {})
    binary = tmp_path / "binary.py"
    binary.write_bytes(b"\xff\xfe\x00garbage")
    with pytest.raises(SyntaxError):
        run("exec_file", str(binary), {})


@pytest.mark.skipif(hasattr(__import__("os"), "geteuid") and __import__("os").geteuid() == 0,
                    reason="root can read files without read permission")
def test_exec_file_unreadable(tmp_path):
    secret = tmp_path / "secret.py"
    secret.write_text("x = 1\n")
    secret.chmod(0)
    with pytest.raises(ValueError, match="no such file"):
        run("exec_file", str(secret), {})


def test_evaluated_code_divides_as_this_python_does():
    # The code runs with no compiler flags: classic division on 2.7, true division on Python 3.
    assert run("eval", "7 / 2", {}) == (3 if sys.version_info[0] == 2 else 3.5)
