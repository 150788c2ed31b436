"""Results of Python overrides that C++ binds to references, and other cases found in review."""
import sys

import pytest

import review_override as m


class Result:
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


def test_no_override_uses_the_cpp_function():
    assert m.report_of(m.Reporter()) == "base"
