"""Results of Python overrides that C++ binds to references: they live as long as the reference,
the wrong type is a TypeError, and without an override the C++ function runs."""
import sys

import pytest

import override_results as m


class Result(object):
    """Records when it is turned into text and when it dies."""

    def __init__(self, log):
        self.log = log

    def __str__(self):
        self.log.append("str")
        return "alive"

    def __del__(self):
        self.log.append("del")


def test_result_bound_to_a_const_reference_lives_until_used():
    log = []

    class R(m.Reporter):
        def report(self):
            return Result(log)  # only the C++ reference keeps it alive

    r = R()
    assert m.report_of(r) == "alive"
    assert log == ["str", "del"], "used while alive, then released"
    refs = sys.getrefcount(r)
    for _ in range(3):
        m.report_of(r)
    assert sys.getrefcount(r) == refs


def test_value_class_result_bound_to_a_const_reference():
    class R(m.Reporter):
        def title(self):
            return "".join(["ti", "tle"])  # a new str, referred to only by the result

    assert m.title_of(R()) == "title"


def test_value_class_result_of_the_wrong_type_is_a_type_error():
    class R(m.Reporter):
        def title(self):
            return 42

    with pytest.raises(TypeError, match="rvalue of type quorl::python::str from .* int"):
        m.title_of(R())


def test_no_override_uses_the_cpp_function():
    r = m.Reporter()
    assert (m.report_of(r), m.title_of(r)) == ("base", "untitled")
