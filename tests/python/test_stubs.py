"""Stubs written by python3 -m quorl_python.stubgen for built modules: the lines a type checker
reads (stubtest and mypy check them as ctest tests of their own)."""
# Python 3 only: stubs are checked with mypy, a Python 3 tool.
# needs: python3
import os
import subprocess
import sys

import pytest

PACKAGE = os.path.join(os.path.dirname(__file__), "..", "..", "python")


@pytest.fixture(scope="module")
def stubs(tmp_path_factory):
    out = tmp_path_factory.mktemp("stubs")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([PACKAGE, os.environ.get("PYTHONPATH", "")]))
    modules = ["parameters", "classes_enum", "classes_basic", "classes_shared_b", "functions_def"]
    run = subprocess.run([sys.executable, "-m", "quorl_python.stubgen", *modules, "-o", str(out),
                          "--import", "classes_shared_a"],
                         env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return {m: (out / f"{m}.pyi").read_text() for m in modules}


@pytest.mark.parametrize(
    "module, line",
    [
        ("parameters", "def kinds(a: int, /, b: int, *, c: int = ...) -> str:"),
        ("parameters", "def collect(a: int, /, *args: typing.Any, **kwargs: typing.Any) -> tuple:"),
        ("parameters", "def add(arg1: str, arg2: str, /) -> str: ...  # type: ignore[misc, override]"),
        ("parameters", "def add(a: int, b: int = ...) -> int: ...  # type: ignore[misc, override]"),
        ("parameters", "class Point(metaclass=_ExposedClass):"),
        ("parameters", "    def dot(self, /, other: Point) -> float:"),
        ("parameters", "    @staticmethod\n    def origin_count() -> int:"),
        ("parameters", "    @property\n    def x(self) -> float:"),
        ("parameters", "    @x.setter\n    def x(self, value: float) -> None: ..."),
        ("parameters", "version: int  # value 3"),
        ("parameters", "origin: Point"),
        ("parameters", '    """solve( (str)m, (float)v [, (int)method=0]) -> float :\n        Solves for v.'),
        ("classes_enum", "class color(int):\n    \"\"\"Primary colours.\"\"\""),
        ("classes_enum", "    blue: typing.ClassVar[color]  # value 4"),
        ("classes_enum", "red: color  # value 1"),
        ("classes_basic", "    class side(int):\n        values: typing.ClassVar[dict[int, point.side]]"),
        ("classes_shared_b", "import classes_shared_a\n"),
        ("classes_shared_b", "def grown(arg1: classes_shared_a.widget, /) -> classes_shared_a.widget:"),
    ],
)
def test_stub_lines(stubs, module, line):
    assert line in stubs[module]


def test_read_only_property_has_no_setter(stubs):
    text = stubs["classes_basic"]
    assert "    def y_read_only(self) -> float:" in text
    assert "@y_read_only.setter" not in text


def test_stubs_compile(stubs):
    for module, text in stubs.items():
        compile(text, f"{module}.pyi", "exec")


def test_unknown_module_is_an_error(tmp_path):
    env = dict(os.environ, PYTHONPATH=PACKAGE)
    run = subprocess.run([sys.executable, "-m", "quorl_python.stubgen", "no_such_module", "-o",
                          str(tmp_path)], env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 1
    assert "cannot import no_such_module" in run.stderr
