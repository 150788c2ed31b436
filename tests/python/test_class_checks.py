"""The class checks Python code relies on: pure virtual functions, final classes, nested names."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import pytest

import class_checks as m


class Square(m.Shape):
    def area(self):
        return 4.0


class CallsBase(m.Shape):
    def area(self):
        return super(CallsBase, self).area()


def test_an_override_of_a_pure_virtual_function_is_called_from_cpp():
    assert m.area_of(Square()) == 4.0


@pytest.mark.parametrize("call", [
    lambda: CallsBase().area(),
    lambda: m.area_of(CallsBase()),
    lambda: m.Shape().area(),
])
def test_the_base_of_a_pure_virtual_function_raises_naming_it(call):
    with pytest.raises(RuntimeError) as info:
        call()
    assert "Shape.area" in str(info.value)


def test_a_cpp_call_without_any_override_raises():
    with pytest.raises(RuntimeError):
        m.area_of(m.Shape())


def test_a_final_class_cannot_be_derived_from():
    assert m.Sealed().value == 3
    with pytest.raises(TypeError):
        type("Derived", (m.Sealed,), {})


def test_a_nested_class_is_named_from_its_enclosing_class():
    assert m.Outer.Inner.__name__ == "Inner"
    if hasattr(m.Outer, "__qualname__"):
        assert m.Outer.Inner.__qualname__ == "Outer.Inner"


def test_a_static_property_may_shadow_a_read_only_one_of_a_base():
    assert m.Settings.version == 1
    assert m.UserSettings.version == 2
    with pytest.raises(AttributeError):
        m.Settings.version = 5
