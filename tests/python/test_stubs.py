"""Stubs written by python3 -m quorl_python.stubgen for every test module: they parse, mypy accepts
them, mypy's stubtest finds them true to the modules, and modules that hold what a stub cannot
say plainly (stubs_unusual) still give stubs that parse, with the left-out names commented."""
# Python 3 only: stubs are checked with mypy, a Python 3 tool.
# needs: python3
import ast
import glob
import inspect
import os
import subprocess
import sys

import pytest

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python")
sys.path.insert(0, PACKAGE)
from quorl_python import stubgen  # noqa: E402

MODULE_DIR = next((d for d in os.environ.get("PYTHONPATH", "").split(os.pathsep)
                   if glob.glob(os.path.join(d, "parameters.*"))), None)
DEBIAN_PYTHON = "/usr/bin/python3"
# What stubs_unusual holds that a stub cannot name; stubtest is told they are absent on purpose.
LEFT_OUT = ["stubs_unusual.class", "stubs_unusual.lambda", "stubs_unusual.not-a-name",
            "stubs_unusual.Spelling.class", "stubs_unusual.Spelling.not a name"]


def keyword_parameter_names_allowed():
    try:
        inspect.Parameter("from", inspect.Parameter.POSITIONAL_OR_KEYWORD)
        return True
    except ValueError:
        return False


# Where inspect takes a keyword as a parameter name (before 3.9), stubtest compares the signature
# the stub could not write with the generic one it has.
if keyword_parameter_names_allowed():
    LEFT_OUT.append("stubs_unusual.takes_from")


def environment(**extra):
    path = [PACKAGE, MODULE_DIR or "", os.environ.get("PYTHONPATH", "")]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in path if p),
               PYTHONDONTWRITEBYTECODE="1")
    # The sanitizer's leak report at exit would be about mypy's allocations, not the modules'.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    env.update(extra)
    return env


def run(command, **extra):
    return subprocess.run(command, env=environment(**extra), capture_output=True, text=True,
                          timeout=600)


def runs_mypy(python):
    return os.path.exists(python) and subprocess.run(
        [python, "-c", "import mypy.stubtest"], env=environment(), capture_output=True).returncode == 0


@pytest.fixture(scope="module")
def modules():
    """The test modules that import (a few refuse on purpose), and those that do not."""
    if MODULE_DIR is None:
        pytest.skip("the test modules' directory is not on PYTHONPATH")
    names = sorted({os.path.basename(p).split(".")[0]
                    for p in glob.glob(os.path.join(MODULE_DIR, "*.so"))})
    probe = run([sys.executable, "-c", "import importlib, sys\nfor n in sys.argv[1:]:\n"
                 "    try: importlib.import_module(n)\n    except Exception: print(n)\n", *names])
    refused = set(probe.stdout.split())
    return [n for n in names if n not in refused], sorted(refused)


@pytest.fixture(scope="module")
def stubs(modules, tmp_path_factory):
    out = tmp_path_factory.mktemp("stubs")
    made = run([sys.executable, "-m", "quorl_python.stubgen"] + modules[0] + ["-o", str(out)])
    assert made.returncode == 0, made.stderr
    return out


def text_of(stubs, module):
    path = stubs / (module + ".pyi")
    return (path if path.exists() else stubs / module / "__init__.pyi").read_text()


def test_every_stub_parses(stubs):
    paths = glob.glob(str(stubs / "**" / "*.pyi"), recursive=True)
    assert len(paths) > 40
    for path in paths:
        with open(path) as f:
            ast.parse(f.read(), path)


def test_mypy_accepts_every_stub(modules, stubs):
    python = sys.executable if runs_mypy(sys.executable) else DEBIAN_PYTHON
    if not runs_mypy(python):
        pytest.skip("mypy is not installed")
    names = [arg for m in modules[0] for arg in ("-m", m)]
    checked = run([python, "-m", "mypy", "--no-incremental", "--cache-dir", os.devnull,
                   "--config-file", "", "--python-version", "%d.%d" % sys.version_info[:2]]
                  + names, MYPYPATH=str(stubs))
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_stubtest_finds_every_stub_true(modules, stubs, tmp_path):
    if not runs_mypy(sys.executable):
        pytest.skip("mypy's stubtest does not run on %s (it imports the modules it checks)"
                    % sys.executable)
    allowlist = tmp_path / "allowlist.txt"
    allowlist.write_text("\n".join(LEFT_OUT) + "\n")
    checked = run([sys.executable, "-m", "mypy.stubtest", "--mypy-config-file", os.devnull,
                   "--allowlist", str(allowlist)] + modules[0], MYPYPATH=str(stubs))
    # Stubtest also reports allowlist entries that match nothing: each left-out name was left out.
    assert checked.returncode == 0, checked.stdout + checked.stderr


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
        ("classes_basic", "    made: typing.ClassVar[int]"),
        ("classes_shared_b", "import classes_shared_a\n"),
        ("classes_shared_b", "def grown(arg1: classes_shared_a.widget, /) -> classes_shared_a.widget:"),
        ("native_enum", "class Color(enum.IntEnum):\n    \"\"\"Primary colours.\"\"\"\n    red = 1\n"),
        ("native_enum", "class Style(enum.Flag):"),
        ("native_enum", "\n    bold = 1\n    italic = 2\n"),
        ("native_enum", "class Palette(metaclass=_ExposedClass):"),
        ("native_enum", "    class Kind(enum.IntEnum):"),
        ("native_enum", "\n        warm = 0\n        cool = 1\n"),
        ("native_enum", "def kind_id(arg1: Palette.Kind, /) -> Palette.Kind:"),
        ("exceptions", "class StrictError(ParseError):"),
        ("exceptions", "class RangeProblem(ValueError):"),
        ("stl_convert", '-> %s[list[int], "3 items"]:' % stubgen.ANNOTATED),
        ("stl_convert", "def apply(arg1: typing.Callable[[int], int], arg2: int, /) -> int:"),
        ("stubs_unusual", "# 'class': left out, its name is not a Python name"),
        ("stubs_unusual", "# 'lambda': left out"),
        ("stubs_unusual", "def takes_from(*args: typing.Any, **kwargs: typing.Any) -> typing.Any:"),
        ("stubs_unusual", "    itself: typing.ClassVar[type[Node]]\n    class Inner("),
        ("stubs_unusual", "        outer: typing.ClassVar[type[Node]]"),
        ("stubs_unusual", "NodeAlias = Node\n"),
        ("stubs_unusual", "loud: typing.Any\nnameless: typing.Any\n"),
        ("stubs_unusual", "bad_signature: typing.Callable[..., typing.Any]"),
        ("stubs_unusual", "    # 'not a name': left out, an enumeration member"),
        ("stubs_unusual", "from . import extra as extra"),
        ("stubs_unusual.extra", '"""A submodule."""\nimport typing\n\ndef triple(arg1: int, /) -> int:'),
    ],
)
def test_stub_lines(stubs, module, line):
    path = os.path.join(*module.split("."))
    assert line in text_of(stubs, path)


def test_read_only_property_has_no_setter(stubs):
    text = text_of(stubs, "classes_basic")
    assert "    def y_read_only(self) -> float:" in text
    assert "@y_read_only.setter" not in text


def test_left_out_names_are_warned_about(modules, tmp_path):
    made = run([sys.executable, "-m", "quorl_python.stubgen", "stubs_unusual", "-o", str(tmp_path)])
    assert made.returncode == 0, made.stderr
    assert "stubgen: warning: stubs_unusual: lambda left out" in made.stderr
    assert sorted(os.listdir(str(tmp_path / "stubs_unusual"))) == ["__init__.pyi", "extra.pyi"]


@pytest.mark.parametrize("doc", [
    'ends with a quote"', 'holds """ three', "a back\\slash\\", "a tab\tand\x00a nul\x7f",
    "a lone \udc80 surrogate", "  indented\n    lines\n", "", '"', '""""""'])
def test_docstrings_survive_as_literals(doc):
    literal = "\n".join(stubgen.quoted_docstring(doc))
    assert ast.literal_eval(literal) == inspect.cleandoc(doc)


def test_module_that_fails_to_import_is_an_error(modules, tmp_path):
    name = (modules[1] or ["no_such_module"])[0]
    made = run([sys.executable, "-m", "quorl_python.stubgen", name, "-o", str(tmp_path)])
    assert made.returncode == 1
    assert "stubgen: cannot import %s: " % name in made.stderr
    assert os.listdir(str(tmp_path)) == []


def test_module_nested_beyond_recursion_is_an_error(tmp_path):
    # Classes of a Python module nested deeper than the interpreter recurses.
    code = ("import sys, types\nm = types.ModuleType('deep')\nc = m\nfor i in range(2000):\n"
            "    k = type('k%d' % i, (), {'__module__': 'deep'}); setattr(c, 'k', k); c = k\n"
            "sys.modules['deep'] = m\nsys.setrecursionlimit(500)\n"
            "from quorl_python import stubgen\nsys.exit(stubgen.main(['deep', '-o', sys.argv[1]]))\n")
    made = run([sys.executable, "-c", code, str(tmp_path)])
    assert made.returncode == 1, made.stderr
    assert "stubgen: deep." in made.stderr and "nests too deeply" in made.stderr
    assert os.listdir(str(tmp_path)) == []
