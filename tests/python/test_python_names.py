"""A module's own definitions of C API names beside the library's headers (python_names): its
fallbacks for names older Pythons lack compile and are the ones it calls."""
# Python 3 only: its module, python_names, is not built for 2.7.
# needs: python3
import pytest

import python_names as m


def test_own_call_without_arguments():
    assert m.call_no_args(lambda: 42) == 42
    with pytest.raises(ZeroDivisionError):
        m.call_no_args(lambda: 1 // 0)


class Unhashable(object):
    __hash__ = None


@pytest.mark.parametrize("key, expected", [("k", 1), ("absent", None)])
def test_own_dictionary_lookup(key, expected):
    assert m.lookup({"k": 1}, key) == expected


def test_own_dictionary_lookup_reports_errors():
    with pytest.raises(TypeError):
        m.lookup({}, Unhashable())
