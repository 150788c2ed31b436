"""A keyword default whose C++ type has no to-Python converter when it is given: binding the
function fails with a TypeError that names the function and the keyword, and nothing is bound."""
import sys
import types

import pytest

import keyword_defaults as m

NO_CONVERTER = "No to_python \\(by-value\\) converter found for C\\+\\+ type: "


def test_the_import_fails_naming_the_function_and_the_keyword():
    with pytest.raises(TypeError) as raised:
        import keyword_default_unregistered  # noqa: F401
    message = str(raised.value)
    assert type(raised.value.args[0]) is str  # 2.7 too: the library's texts are str
    assert message.startswith("keyword_default_unregistered.solve(): the default value of "
                              "keyword argument 's' cannot be converted to Python: "), message
    assert "solver" in message


def test_a_free_function_is_refused_and_not_bound():
    ns = types.ModuleType("space")
    with pytest.raises(TypeError, match="^space.solve\\(\\): the default value of keyword "
                                        "argument 'u' cannot be converted to Python: "
                                        + NO_CONVERTER):
        m.bind_free(ns)
    assert not hasattr(ns, "solve")


def test_a_method_is_refused_and_not_bound():
    with pytest.raises(TypeError, match="^Model.run\\(\\): the default value of keyword "
                                        "argument 'u'"):
        m.bind_method()
    assert not hasattr(m.Model, "run")


def test_converted_defaults_still_work():
    ns = types.ModuleType("space")
    m.bind_converted(ns)
    assert ns.twice(4) == 8 and ns.twice(4, m=3) == 12
    if sys.version_info[0] == 2:  # 2.7's long takes the int parameters as its int does
        assert ns.twice(long(4), m=long(3)) == 12  # noqa: F821
