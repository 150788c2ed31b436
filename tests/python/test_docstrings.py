"""Docstrings of classes, properties and enumerations under docstring_options; defaults whose
repr spans lines; qualified names of functions and methods."""
# Python 3 only: 2.7 has no __qualname__ to compare with.
# needs: python3
import docstrings as m


def test_class_property_and_enumeration_docstrings_are_kept_as_written():
    assert m.widget.__doc__ == "A widget."
    assert m.widget.__dict__["x"].__doc__ == "Its x."
    assert m.widget.__dict__["size"].__doc__ == "Its size."
    assert m.level.__doc__ == "How much."


def test_static_properties_carry_their_docstrings_and_still_work():
    assert m.widget.__dict__["count"].__doc__ == "How many there are."
    assert m.widget.__dict__["limit"].__doc__ == "The most there may be."
    assert m.widget.count == 7 and m.widget.limit == 10
    m.widget.limit = 12
    assert m.widget.limit == 12
    assert m.widget.__dict__["undocumented"].__doc__ is None


def test_hidden_user_docstrings_leave_classes_properties_and_enumerations_bare():
    assert m.quiet.__doc__ is None
    for name in ("x", "twice", "count"):
        assert "Not shown." not in (m.quiet.__dict__[name].__doc__ or "")
    assert m.hush.__doc__ is None


def test_a_default_whose_repr_spans_lines_keeps_the_signature_on_one_line():
    signature = [line for line in m.scale.__doc__.splitlines() if "scale(" in line]
    assert len(signature) == 2, m.scale.__doc__  # the Python and the C++ signature
    assert "by=spanning( first=1, second=2)" in signature[0]
    assert "Scales x." in m.scale.__doc__
    assert m.scale(2) == 6


def test_qualified_names_of_functions_and_methods():
    assert (m.scale.__qualname__, m.scale.__name__) == ("scale", "scale")
    assert m.widget.grow.__qualname__ == "widget.grow"
    assert m.widget.__init__.__qualname__ == "widget.__init__"
    assert m.widget().grow(2) == 3
