"""Module initialisation, the current scope and exception translation seen from Python."""
import sys

import pytest


def test_module_body_runs_in_module_scope():
    import core

    assert core.scope_is_module == "core"
    assert core.answer == 42
    # Outside any module initialisation there is no current scope.
    assert core.current_scope_is_null()


def test_body_that_throws_fails_the_import_with_its_own_exception():
    sys.modules.pop("core_failing", None)
    with pytest.raises(ValueError, match="the body refused to initialise"):
        import core_failing  # noqa: F401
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


def test_builtin_translation_table():
    import core

    with pytest.raises(IndexError, match="index 7 out of range"):
        core.raise_range()


def test_translated_errors_do_not_leak(no_drift):
    import core

    no_drift(lambda: core.raise_custom("boom"), core, expect=KeyError)
    no_drift(core.raise_range, core, expect=IndexError)
