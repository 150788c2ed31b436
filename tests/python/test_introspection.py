"""inspect.signature and help() (parameters): signatures of functions and methods with one
overload, ValueError for overloaded ones, methods listed as methods."""
# Python 3 only: its module, parameters, is not built for 2.7.
# needs: python3
import inspect
import pydoc

import pytest

import parameters as m


@pytest.mark.parametrize(
    "function, text",
    [
        (m.solve, "(m: str, v: float, method: int = 0) -> float"),
        (m.plain, "(arg1: int, arg2: int, /) -> int"),
        (m.kinds, "(a: int, /, b: int, *, c: int = 3) -> str"),
        (m.keywords_only, "(*, a: int, b: int = 2, c: int) -> str"),
        (m.collect, "(a: int, /, *args, **kwargs) -> tuple"),
        (m.options, "(name: str, **kwargs) -> dict"),
        (m.Point.dot, "(self, /, other: parameters.Point) -> float"),
        (m.Point.move, "(self, /, dx: float, dy: float = 0.0) -> None"),
        (m.Point().move, "(dx: float, dy: float = 0.0) -> None"),
        (m.Point.origin_count, "() -> int"),
    ],
)
def test_signature(function, text):
    assert str(inspect.signature(function)) == text


def test_signature_binds_like_the_function():
    sig = inspect.signature(m.solve)
    bound = sig.bind("mm", 2.0, method=1)
    assert m.solve(*bound.args, **bound.kwargs) == 5.0
    assert sig.parameters["method"].default == 0
    assert sig.parameters["v"].annotation is float


def test_overloaded_function_has_no_single_signature():
    with pytest.raises(ValueError, match="no signature found for add"):
        inspect.signature(m.add)
    assert [str(s) for s in m.add.__signatures__] == [
        "(arg1: str, arg2: str, /) -> str", "(a: int, b: int = 1) -> int"]


def test_help_lists_methods_as_methods():
    text = pydoc.render_doc(m.Point, renderer=pydoc.plaintext)
    methods = text.split("Methods defined here:")[1].split("----------")[0]
    assert "dot(self, /, other: parameters.Point) -> float" in methods
    assert "move(self, /, dx: float, dy: float = 0.0) -> None" in methods
    static = text.split("Static methods defined here:")[1].split("----------")[0]
    assert "origin_count() -> int" in static
    assert "dot" not in static and "move" not in static


def test_module_functions_stay_builtin_functions():
    assert inspect.isbuiltin(m.solve)
    assert not inspect.isbuiltin(m.Point.dot)
    assert inspect.isroutine(m.Point.dot)
