"""Fast paths of the built-in type wrappers over exact types report every failure: only the
documented cases give a default result; any other exception reaches the caller unchanged."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import pytest

import wrappers as w

run = w.run


class HashRaises(object):
    def __init__(self, error):
        self.error = error

    def __hash__(self):
        raise self.error


class EqRaises(object):
    def __init__(self, error):
        self.error = error

    def __hash__(self):
        return hash("a")

    def __eq__(self, other):
        raise self.error


ERRORS = [KeyboardInterrupt("stop"), MemoryError("full"), ValueError("bad key"),
          RuntimeError("broken")]


@pytest.mark.parametrize("key_type", [HashRaises, EqRaises])
@pytest.mark.parametrize("error", ERRORS, ids=lambda e: type(e).__name__)
def test_dict_get_propagates_errors_of_the_key(key_type, error):
    d = {"a": 1}
    with pytest.raises(type(error), match=str(error)):
        run("dict.get", d, key_type(error))


def test_dict_get_gives_none_only_for_an_unhashable_key():
    assert run("dict.get", {"a": 1}, HashRaises(TypeError("unhashable"))) is None
    assert run("dict.get", {"a": 1}, {}) is None


class KeysRaises(object):
    def __init__(self, error):
        self.error = error

    def __getattr__(self, name):
        raise self.error


@pytest.mark.parametrize("error", ERRORS, ids=lambda e: type(e).__name__)
def test_dict_update_propagates_a_failing_keys_lookup(error):
    d = {}
    with pytest.raises(type(error), match=str(error)):
        run("dict.update", d, KeysRaises(error))
    assert d == {}


def test_dict_update_takes_pairs_when_there_is_no_keys():
    d = {}
    run("dict.update", d, [("a", 1)])
    assert d == {"a": 1}


class HashInterrupts(object):
    def __hash__(self):
        raise KeyboardInterrupt("stop")   # a new exception each time (no growing traceback)


def test_propagated_errors_leak_nothing(no_drift):
    key, d = HashInterrupts(), {"a": 1}
    no_drift(lambda: run("dict.get", d, key), w, expect=KeyboardInterrupt)
    no_drift(lambda: run("dict.get", d, {}), w)
