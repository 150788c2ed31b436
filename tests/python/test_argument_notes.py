"""The argument error's notes (parameters, functions_def): one line per overload saying why it
refused the arguments; the message itself is unchanged."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import subprocess
import sys

import pytest

import functions_def
import parameters as m

STR = "std::string"


def error_of(call):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value).__name__ == "ArgumentError"
    return info.value


@pytest.mark.parametrize(
    "call, notes",
    [
        (lambda: m.solve("m", 1.0, methd=2),
         [f"solve({STR} m, double v, int method=0): unexpected keyword argument 'methd'"]),
        (lambda: m.solve("m", "v"),
         [f"solve({STR} m, double v, int method=0): argument 2 (v) of type str did not convert"]),
        (lambda: m.add(1, c=2),
         [f"add({STR}, {STR}): takes no keyword arguments",
          "add(int a, int b=1): unexpected keyword argument 'c'"]),
        (lambda: m.add(1, 2, 3),
         [f"add({STR}, {STR}): too many arguments (takes at most 2, 3 given)",
          "add(int a, int b=1): too many arguments (takes at most 2, 3 given)"]),
        (lambda: m.add(),
         [f"add({STR}, {STR}): missing argument 1", "add(int a, int b=1): missing argument 'a'"]),
        (lambda: m.add(1.5, b=2),
         [f"add({STR}, {STR}): takes no keyword arguments",
          "add(int a, int b=1): argument 1 (a) of type float did not convert"]),
        (lambda: m.add("x", 2),
         [f"add({STR}, {STR}): argument 2 of type int did not convert",
          "add(int a, int b=1): argument 1 (a) of type str did not convert"]),
        (lambda: m.add(1, a=2),
         [f"add({STR}, {STR}): takes no keyword arguments",
          "add(int a, int b=1): multiple values for argument 'a'"]),
        (lambda: m.Point().dot(3),
         ["dot((anonymous namespace)::point {lvalue}, (anonymous namespace)::point other): "
          "argument 2 (other) of type int did not convert"]),
        (lambda: m.Point.dot(None, m.Point()),
         ["dot((anonymous namespace)::point {lvalue}, (anonymous namespace)::point other): "
          "argument 1 of type NoneType did not convert"]),
    ],
)
def test_notes(call, notes):
    assert error_of(call).__notes__ == notes


def test_message_is_unchanged():
    error = error_of(lambda: m.solve("m", 1.0, methd=2))
    assert str(error) == (
        "Python argument types in\n    parameters.solve(str, float)\ndid not match C++ signature:\n"
        f"    solve({STR} m, double v, int method=0)")


def test_existing_module_gets_notes():
    error = error_of(lambda: functions_def.add("1"))
    assert error.__notes__ == ["add(int a, int b=1): argument 1 (a) of type str did not convert"]


@pytest.mark.skipif(sys.version_info < (3, 11), reason="tracebacks show __notes__ from Python 3.11")
def test_traceback_shows_notes():
    script = "import parameters as m\nm.solve('m', 1.0, methd=2)\n"
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 1
    assert run.stderr.rstrip().endswith("unexpected keyword argument 'methd'")


@pytest.mark.parametrize(
    "call",
    [
        lambda: m.solve("m", 1.0, methd=2),
        lambda: m.add("x", 2),
        lambda: m.add(1, 2, 3),
        lambda: m.Point().dot(3),
    ],
)
def test_no_drift(no_drift, call):
    no_drift(call, m, expect=TypeError)
