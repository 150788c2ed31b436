"""Module initialisation, the current scope and exception translation seen from Python."""
import sys

import pytest


def test_module_body_runs_in_module_scope():
    import core_module

    assert core_module.scope_is_module == "core_module"
    assert core_module.answer == 42
    # Outside any module initialisation there is no current scope.
    assert core_module.current_scope_is_null()


def test_body_that_throws_fails_the_import_with_its_own_exception():
    sys.modules.pop("core_failing_module", None)
    with pytest.raises(ValueError, match="the body refused to initialise"):
        import core_failing_module  # noqa: F401
    assert "core_failing_module" not in sys.modules
    import core_module

    assert core_module.current_scope_is_null()


def test_registered_translator_is_used():
    import core_module

    with pytest.raises(KeyError, match="boom"):
        core_module.raise_custom("boom")
    # A Python error raised inside the body stays as it is.
    with pytest.raises(TypeError):
        core_module.raise_custom(3)


def test_builtin_translation_table():
    import core_module

    with pytest.raises(IndexError, match="index 7 out of range"):
        core_module.raise_range()


def test_translated_errors_do_not_leak(no_drift):
    import core_module

    no_drift(lambda: core_module.raise_custom("boom"), core_module, expect=KeyError)
    no_drift(core_module.raise_range, core_module, expect=IndexError)
