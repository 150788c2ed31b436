"""pytest plugin: the reference-drift check for extension modules.

Enable it with ``pytest -p quorl_python.testing`` or ``pytest_plugins = ["quorl_python.testing"]``
in a conftest.py; then a test asks for the ``no_drift`` fixture::

    def test_area_does_not_leak(no_drift):
        no_drift(lambda: geometry.area(geometry.Circle(2.0)), geometry)
        no_drift(lambda: geometry.area("x"), geometry, expect=TypeError)

On a debug interpreter (one with ``sys.gettotalrefcount``, e.g. Debian's python3-dbg) the callable
runs many times, and the test fails when the growth of the reference total or of the allocated
memory blocks depends on the repetition count. On a release interpreter the test is skipped with
the reason that it needs a debug interpreter.
"""
import gc
import sys
import sysconfig

import pytest

DEBUG_INTERPRETER = hasattr(sys, "gettotalrefcount")

__all__ = ["DEBUG_INTERPRETER", "DriftCheck", "no_drift"]


def _assert_built_for_this_interpreter(module):
    # A module built for the release interpreter miscounts references in the debug one.
    path = getattr(module, "__file__", "") or ""
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    if not path.endswith(suffix):
        raise AssertionError(f"{module.__name__} is not built for this (debug) interpreter: {path} "
                             f"does not end in {suffix}")


def _growth(fn, repetitions):
    gc.collect()
    refs0, blocks0 = sys.gettotalrefcount(), sys.getallocatedblocks()
    for _ in range(repetitions):
        fn()
    gc.collect()
    return sys.gettotalrefcount() - refs0, sys.getallocatedblocks() - blocks0


def _expecting(fn, exception):
    def call():
        try:
            fn()
        except exception:
            return
        raise AssertionError(f"{fn!r} did not raise {exception.__name__}")

    return call


class DriftCheck:
    """Calls a callable many times and fails if references or memory blocks grow with the count.

    Modelled on the interpreter's own leak hunting: warm-up runs fill caches, then the growth over
    10**4 and 10**5 repetitions is measured; a leak shows as growth that scales with the count.
    """

    small, large = 10**4, 10**5
    # A leak of one reference or block per call shows as 90000 more after the larger run. The
    # allocator's own bookkeeping (free lists, dictionary resizes, caches) moves the block count
    # by a few dozen independently of the count, so blocks get a wider margin than references.
    ref_tolerance, block_tolerance = 10, 100
    cases = 0

    def __call__(self, fn, *modules, expect=None):
        """fn() must not leak; each of ``modules`` must be built for the running interpreter."""
        if not DEBUG_INTERPRETER:
            pytest.skip("reference drift needs a debug interpreter (one with sys.gettotalrefcount, "
                        "such as python3-dbg); this one is a release build")
        for module in modules:
            _assert_built_for_this_interpreter(module)
        call = fn if expect is None else _expecting(fn, expect)
        for _ in range(200):
            call()
        refs_small, blocks_small = _growth(call, self.small)
        refs_large, blocks_large = _growth(call, self.large)
        DriftCheck.cases += 1
        assert refs_large - refs_small <= self.ref_tolerance, (
            f"references grow with the call count: +{refs_small} after {self.small} calls, "
            f"+{refs_large} after {self.large}")
        assert blocks_large - blocks_small <= self.block_tolerance, (
            f"memory blocks grow with the call count: +{blocks_small} after {self.small} calls, "
            f"+{blocks_large} after {self.large}")


@pytest.fixture
def no_drift():
    """no_drift(fn, module..., expect=ExceptionType): fn() must not leak on the debug interpreter."""
    return DriftCheck()


def pytest_terminal_summary(terminalreporter):
    if DriftCheck.cases:
        terminalreporter.write_line(f"reference drift checked on {DriftCheck.cases} call paths")
