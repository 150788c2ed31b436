"""The wrappers as parameters and results of functions bound with def."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import os

import pytest

import wrappers_def as m


def argument_error():
    return pytest.raises(Exception, match="did not match C\\+\\+ signature")


class DictSub(dict):
    pass


@pytest.mark.parametrize(
    "function, good, result, bad",
    [
        (m.keys_of, ({"a": 1},), ["a"], ([("a", 1)],)),
        (m.upper, ("abc",), "ABC", (b"abc",)),
        (m.words, ("a b",), ["a", "b"], (3,)),
        (m.first, ((7, 8),), 7, ([7, 8],)),
        (m.next_integer, (41,), 42, (41.0,)),
        (m.stop_of, (slice(1, 9),), 9, (range(3),)),
        (m.pair, (1, None), (1, None), ()),
    ],
)
def test_parameters_accept_only_their_python_type(function, good, result, bad):
    got = function(*good)
    assert got == result and type(got) is type(result)
    if bad:
        with argument_error() as info:
            function(*bad)
        assert type(info.value).__name__ == "ArgumentError"


def test_dict_subclass_parameter_runs_the_subclass_methods():
    class Keys(dict):
        def keys(self):
            return ("from", "subclass")

    assert m.keys_of(Keys(b=2)) == ("from", "subclass")
    with argument_error():
        m.keys_of(None)


def test_list_parameter_refers_to_the_callers_list():
    items = [1]
    assert m.append_to(items, 2) is items
    assert items == [1, 2]


def test_results_are_real_objects_of_their_type():
    assert type(m.new_list()) is list and m.new_list() == [1, 2]
    assert m.new_dict() == {"k": "v"}


def test_signatures_name_the_python_types():
    assert "(dict)" in m.keys_of.__doc__ and "-> list" in m.keys_of.__doc__
    assert "(str)" in m.upper.__doc__ and "-> str" in m.upper.__doc__
    assert "(tuple)" in m.first.__doc__


GLOBAL_MARKER = 12345


def test_code_execution_from_a_wrapped_function_uses_the_callers_globals():
    assert m.eval_here("GLOBAL_MARKER + 1") == 12346
    m.exec_here("SET_BY_EXEC = 'yes'")
    assert globals().pop("SET_BY_EXEC") == "yes"

    def inner():
        local_only = 1  # noqa: F841
        # Locals default to the globals, not to the calling function's locals.
        with pytest.raises(NameError):
            m.eval_here("local_only")

    inner()


def test_errors_from_wrapped_code_execution(tmp_path):
    with pytest.raises(SyntaxError):
        m.eval_here("1 +")
    with pytest.raises(ImportError):
        m.import_module("no_module_with_this_name")
    missing = os.path.join(str(tmp_path), "missing.py")
    with pytest.raises(ValueError, match="^" + missing + " : no such file$"):
        m.exec_file_in(missing, {})
    script = tmp_path / "ok.py"
    script.write_text("x = 6 * 7\n")
    g = {}
    m.exec_file_in(str(script), g)
    assert g["x"] == 42
    assert m.import_module("os.path") is os.path


def test_extract_wrapper_types():
    assert m.extract_dict_check({}) is True
    assert m.extract_dict_check([]) is False
    assert m.extract_str_length("four") == 4
    with pytest.raises(TypeError, match="quorl::python::str from this Python object of type int"):
        m.extract_str_length(4)


class StandInArray(object):
    def __init__(self, data):
        self.data = list(data)

    def sum(self):
        return sum(self.data)

    def copy(self):
        return StandInArray(self.data)


def test_array_parameters_and_results(monkeypatch):
    import sys
    import types

    module = types.ModuleType("def_arrays")
    module.Array = StandInArray
    module.array = StandInArray
    monkeypatch.setitem(sys.modules, "def_arrays", module)
    m.select_arrays("def_arrays", "Array")
    try:
        a = m.make_array([1, 2, 3])
        assert isinstance(a, StandInArray)
        assert m.array_sum(a) == 6
        b = m.array_copy(a)
        assert isinstance(b, StandInArray) and b is not a
        assert m.extract_array_check(a) is True
        assert m.extract_array_check([1]) is False
        with argument_error():
            m.array_sum([1, 2, 3])
    finally:
        m.select_arrays("", "")
