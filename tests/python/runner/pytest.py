"""The part of pytest's interface the test files use, for interpreters without pytest (2.7).

run.py collects and runs the tests; this module gives them raises, warns, approx, fail, skip,
importorskip, fixture, param and the marks parametrize, skip and skipif.
"""
import re
import sys
import warnings


class Skipped(Exception):
    """Raised by skip(): the test (or the whole file) does not apply here."""


class Failed(AssertionError):
    """Raised by fail() and by raises() or warns() when nothing matching happened."""


def skip(reason="", allow_module_level=False):
    raise Skipped(reason)


def fail(reason=""):
    raise Failed(reason)


def importorskip(name, reason=None):
    try:
        __import__(name)
    except ImportError:
        skip(reason or "could not import %r" % name)
    return sys.modules[name]


class ExceptionInfo(object):
    def __init__(self):
        self.type = self.value = self.tb = None

    def match(self, pattern):
        if not re.search(pattern, str(self.value)):
            raise Failed("pattern %r not found in %r" % (pattern, str(self.value)))
        return True


class _Raises(object):
    def __init__(self, expected, match):
        self.expected, self.pattern, self.info = expected, match, ExceptionInfo()

    def __enter__(self):
        return self.info

    def __exit__(self, kind, value, tb):
        if kind is None:
            raise Failed("DID NOT RAISE %r" % (self.expected,))
        if not issubclass(kind, self.expected):
            return False
        if value is None or not isinstance(value, BaseException):
            value = kind(value) if value is not None else kind()
        # The traceback is not kept: its frames would keep the test's objects alive.
        self.info.type, self.info.value = kind, value
        if self.pattern is not None:
            self.info.match(self.pattern)
        # 2.7 keeps the handled exception (with its traceback's frames, and their objects) as
        # sys.exc_info() until the function returns; Python 3 drops it at the end of the block.
        getattr(sys, "exc_clear", lambda: None)()
        return True


def raises(expected, *args, **kwargs):
    """raises(E[, match=...]) as a context manager, or raises(E, fn, *args, **kwargs)."""
    if not args:
        return _Raises(expected, kwargs.pop("match", None))
    context = _Raises(expected, None)
    with context:
        args[0](*args[1:], **kwargs)
    return context.info


class _Warns(object):
    def __init__(self, category, match):
        self.category, self.pattern = category, match

    def __enter__(self):
        self.catcher = warnings.catch_warnings(record=True)
        self.record = self.catcher.__enter__()
        warnings.simplefilter("always")
        return self.record

    def __exit__(self, kind, value, tb):
        self.catcher.__exit__(kind, value, tb)
        if kind is not None:
            return False
        for w in self.record:
            if issubclass(w.category, self.category) and (
                    self.pattern is None or re.search(self.pattern, str(w.message))):
                return False
        raise Failed("DID NOT WARN %r matching %r" % (self.category, self.pattern))


def warns(category, match=None):
    return _Warns(category, match)


class approx(object):
    def __init__(self, expected, rel=1e-6, abs=1e-12):
        self.expected, self.rel, self.abs = expected, rel, abs

    def __eq__(self, other):
        if isinstance(self.expected, (list, tuple)):
            return len(other) == len(self.expected) and all(
                _close_values(a, b, self.rel, self.abs) for a, b in zip(other, self.expected))
        return _close_values(other, self.expected, self.rel, self.abs)

    def __ne__(self, other):
        return not self == other

    def __repr__(self):
        return "approx(%r)" % (self.expected,)


def _close_values(a, b, rel, tolerance):
    return a == b or abs(a - b) <= max(rel * abs(b), tolerance)


class _Param(object):
    def __init__(self, values, id=None, marks=()):
        self.values, self.id = values, id
        self.marks = list(marks) if isinstance(marks, (list, tuple)) else [marks]


def param(*values, **kwargs):
    return _Param(values, kwargs.get("id"), kwargs.get("marks", ()))


class Mark(object):
    def __init__(self, name, args, kwargs):
        self.name, self.args, self.kwargs = name, args, kwargs

    def __call__(self, target):
        # Own marks only: a class's list is not its base's.
        marks = list(target.__dict__.get("pytestmark", []))
        setattr(target, "pytestmark", [self] + marks)
        return target


class _MarkFactory(object):
    def __getattr__(self, name):
        return lambda *args, **kwargs: Mark(name, args, kwargs)


mark = _MarkFactory()


class FixtureDefinition(object):
    def __init__(self, function, scope, autouse):
        self.function, self.scope, self.autouse = function, scope, autouse
        self.__name__ = function.__name__


def fixture(function=None, scope="function", autouse=False, **ignored):
    if function is not None:
        return FixtureDefinition(function, scope, autouse)
    return lambda f: FixtureDefinition(f, scope, autouse)
