"""Bindings under one name in a class: a later binding replaces an earlier one as a later
assignment in a class statement would, except that functions bound under one name as functions
chain as overloads, and a static method takes no further overloads."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import pytest

import classes_binding_order as m


def kind(cls):
    return type(cls.__dict__["w"]).__name__


def writes(obj, value):
    obj.w = value
    return obj.w


CASES = [
    # class, kind of the bound attribute, what the instance gives
    ("MethodThenProperty", "property", lambda t: t.w == 7),
    ("PropertyThenMethod", "function", lambda t: t.w(3) == 6),
    ("MethodThenMethod", "function", lambda t: (t.w(3), t.w("a")) == (6, "a!")),
    ("MethodThenReadwrite", "property", lambda t: (t.w, writes(t, 9)) == (7, 9)),
    ("ReadonlyThenMethod", "function", lambda t: t.w(4) == 8),
    ("PropertyThenProperty", "property", lambda t: (t.w, writes(t, 5)) == (7, 5)),
    ("StaticThenProperty", "property", lambda t: t.w == 7),
    ("PropertyThenStatic", "staticmethod", lambda t: (t.w(2), type(t).w(3)) == (6, 9)),
    ("MethodThenStaticProperty", "StaticProperty", lambda t: type(t).w == 11),
]


@pytest.mark.parametrize("name,expected_kind,check", CASES, ids=[c[0] for c in CASES])
def test_later_binding_replaces_or_chains(name, expected_kind, check):
    cls = getattr(m, name)
    assert kind(cls) == expected_kind
    assert check(cls())


@pytest.mark.parametrize("name", ["MethodThenProperty", "MethodThenReadwrite",
                                  "StaticThenProperty", "PropertyThenProperty"])
def test_accessors_take_no_overloads_of_the_replaced_method(name):
    prop = getattr(m, name).__dict__["w"]
    t = getattr(m, name)()
    with pytest.raises(TypeError) as info:
        prop.fget(t, 3)
    assert type(info.value).__name__ == "ArgumentError"
    assert f"{name}.w(" in str(info.value)


def test_method_after_static_method_is_refused():
    with pytest.raises(RuntimeError, match=r"All overloads must be exported before calling "
                                           r"'class_<\.\.\.>\(\"StaticThenMethod\"\)\.staticmethod\(\"w\"\)'"):
        m.bind_method_after_static()


def test_constructors_keep_their_extras():
    assert m.Documented(value=4).value == 4  # the keyword name reached the copied init
    assert m.Documented(2, 3).value == 5
    doc = m.Documented.__init__.__doc__
    assert "Makes an item of the given value." in doc and "Two values." in doc


def test_methods_from_lambdas_with_captures():
    c = m.Captures()
    assert c.add(1) == 13
    assert [c.count(), c.count(), m.Captures().count()] == [1, 2, 3]
