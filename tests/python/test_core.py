"""Module initialisation, the current scope and exception translation seen from Python."""
import ctypes
import sys
import types

import pytest

PY2 = sys.version_info[0] == 2


def test_module_body_runs_in_module_scope():
    import core

    assert isinstance(core, types.ModuleType)
    assert core.scope_is_module == "core"
    assert core.answer == 42
    # Outside any module initialisation there is no current scope.
    assert core.current_scope_is_null()
    assert core.__doc__ is None


def test_the_entry_point_is_the_one_of_this_python():
    import core

    library = ctypes.CDLL(core.__file__)
    # 2.7 calls init<name>, which makes the module by name; Python 3 calls PyInit_<name>.
    own, other = ("initcore", "PyInit_core") if PY2 else ("PyInit_core", "initcore")
    assert hasattr(library, own)
    assert not hasattr(library, other)


def test_body_that_throws_fails_every_import_with_its_own_exception():
    sys.modules.pop("core_failing", None)
    for _ in range(2):
        with pytest.raises(ValueError) as info:
            import core_failing  # noqa: F401
        assert str(info.value) == "the body refused to initialise"
        assert "core_failing" not in sys.modules
    import core

    assert core.current_scope_is_null()


def test_registered_translator_is_used():
    import core

    with pytest.raises(KeyError, match="boom"):
        core.raise_custom("boom")
    # A Python error raised inside the body stays as it is.
    with pytest.raises(TypeError):
        core.raise_custom(3)


def test_standard_exceptions_become_their_python_errors():
    import core

    with pytest.raises(IndexError, match="index 7 out of range"):
        core.raise_range()


def test_translated_errors_do_not_leak(no_drift):
    import core

    no_drift(lambda: core.raise_custom("boom"), core, expect=KeyError)
    no_drift(core.raise_range, core, expect=IndexError)
