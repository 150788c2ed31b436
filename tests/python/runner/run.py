"""Runs test files of tests/python on an interpreter without pytest (2.7): python run.py FILE...

Collects test_* functions, the test_* methods of Test* classes and unittest case classes, expands
parametrize, honours the skip and skipif marks (also a module's pytestmark), and gives each test
its fixtures: those the file defines with pytest.fixture (function or module scope, autouse,
generator teardown) and tmp_path, monkeypatch and no_drift. Prints a line per test and a pytest-like summary; the exit
status is 1 when a test failed.
"""
import imp
import inspect
import os
import shutil
import sys
import tempfile
import traceback
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pytest  # noqa: E402 (the shim beside this file)


class TemporaryPath(object):
    """The part of pathlib.Path that tests use on a temporary directory (2.7 has no pathlib)."""

    def __init__(self, path):
        self.path = path

    def __div__(self, name):
        return TemporaryPath(os.path.join(self.path, name))

    __truediv__ = __div__

    def __str__(self):
        return self.path

    __fspath__ = __str__

    def __repr__(self):
        return "TemporaryPath(%r)" % self.path

    def write_text(self, text):
        with open(self.path, "w") as f:
            f.write(text)

    def write_bytes(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def read_text(self):
        with open(self.path) as f:
            return f.read()

    def chmod(self, mode):
        os.chmod(self.path, mode)

    def mkdir(self):
        os.mkdir(self.path)

    def exists(self):
        return os.path.exists(self.path)


class MonkeyPatch(object):
    _absent = object()

    def __init__(self):
        self._undo = []

    def setattr(self, target, name, value, raising=True):
        self._undo.append((setattr, delattr, target, name, getattr(target, name, self._absent)))
        setattr(target, name, value)

    def delattr(self, target, name, raising=True):
        if not hasattr(target, name) and not raising:
            return
        self._undo.append((setattr, delattr, target, name, getattr(target, name)))
        delattr(target, name)

    def setitem(self, mapping, key, value):
        self._undo.append((_setitem, _delitem, mapping, key, mapping.get(key, self._absent)))
        mapping[key] = value

    def delitem(self, mapping, key, raising=True):
        if key not in mapping and not raising:
            return
        self._undo.append((_setitem, _delitem, mapping, key, mapping[key]))
        del mapping[key]

    def setenv(self, name, value):
        self.setitem(os.environ, name, value)

    def delenv(self, name, raising=True):
        self.delitem(os.environ, name, raising)

    def syspath_prepend(self, path):
        self.setattr(sys, "path", [str(path)] + sys.path)

    def undo(self):
        while self._undo:
            put, remove, target, key, old = self._undo.pop()
            if old is self._absent:
                remove(target, key)
            else:
                put(target, key, old)


def _setitem(mapping, key, value):
    mapping[key] = value


def _delitem(mapping, key):
    del mapping[key]


def builtin_tmp_path():
    directory = tempfile.mkdtemp(prefix="quorl-test-")
    yield TemporaryPath(directory)
    shutil.rmtree(directory, ignore_errors=True)


def builtin_monkeypatch():
    patch = MonkeyPatch()
    yield patch
    patch.undo()


def builtin_no_drift():
    def check(fn, *modules, **kwargs):
        pytest.skip("reference drift needs a debug interpreter (one with sys.gettotalrefcount)")
    return check


BUILTIN_FIXTURES = {
    "tmp_path": pytest.FixtureDefinition(builtin_tmp_path, "function", False),
    "monkeypatch": pytest.FixtureDefinition(builtin_monkeypatch, "function", False),
    "no_drift": pytest.FixtureDefinition(builtin_no_drift, "function", False),
}


def argument_names(function):
    spec = inspect.getargspec(function)
    names = list(spec.args)
    if names and names[0] == "self":
        names = names[1:]
    if spec.defaults:
        names = names[:len(names) - len(spec.defaults)]
    return names


def marks_of(*targets):
    marks = []
    for target in targets:
        found = getattr(target, "pytestmark", [])
        marks.extend(found if isinstance(found, list) else [found])
    return marks


def skip_reason(marks):
    for m in marks:
        if m.name == "skip":
            return m.kwargs.get("reason", m.args[0] if m.args else "unconditional skip")
        if m.name == "skipif" and m.args and m.args[0]:
            return m.kwargs.get("reason", "condition true")
    return None


def expand(function, marks):
    """[(id, {argument: value}, extra marks)] from the function's parametrize marks."""
    cases = [("", {}, [])]
    for m in reversed([m for m in marks if m.name == "parametrize"]):
        names, values = m.args[0], list(m.args[1])
        if isinstance(names, str):
            names = [n.strip() for n in names.split(",") if n.strip()]
        ids = m.kwargs.get("ids")
        expanded = []
        for case_id, arguments, extra in cases:
            for index, value in enumerate(values):
                value_marks = []
                if isinstance(value, pytest._Param):
                    value_marks, label, value = value.marks, value.id, value.values
                    if len(names) == 1:
                        value = value[0]
                else:
                    label = None
                if label is None:
                    label = ids[index] if isinstance(ids, (list, tuple)) else str(index)
                row = dict(arguments)
                row.update(zip(names, value) if len(names) > 1 else [(names[0], value)])
                expanded.append((case_id + ("-" if case_id else "") + str(label), row,
                                 extra + value_marks))
        cases = expanded
    return cases


class Fixtures(object):
    def __init__(self, namespace):
        self.definitions = dict(BUILTIN_FIXTURES)
        for value in namespace.values():
            if isinstance(value, pytest.FixtureDefinition):
                self.definitions[value.__name__] = value
        self.module_values, self.module_teardown = {}, []

    def autouse(self):
        return [name for name, d in self.definitions.items() if d.autouse]

    def value(self, name, function_values, function_teardown):
        definition = self.definitions[name]
        cache, teardown = ((self.module_values, self.module_teardown)
                           if definition.scope == "module" else
                           (function_values, function_teardown))
        if name not in cache:
            arguments = [self.value(n, function_values, function_teardown)
                         for n in argument_names(definition.function)]
            result = definition.function(*arguments)
            if inspect.isgenerator(result):
                generator, result = result, next(result)
                teardown.append(generator)
            cache[name] = result
        return cache[name]

    @staticmethod
    def finish(teardown):
        while teardown:
            try:
                next(teardown.pop())
            except StopIteration:
                pass


def collect(namespace):
    """[(name, callable factory, function)]: module functions and methods of Test classes."""
    found = []
    for name, value in sorted(namespace.items(), key=lambda item: _line(item[1])):
        if name.startswith("test") and inspect.isfunction(value):
            found.append((name, lambda f=value: f, value, []))
        elif inspect.isclass(value) and issubclass(value, unittest.TestCase):
            # A unittest case class: each test method runs with its setUp and tearDown.
            for method_name in sorted(n for n in dir(value) if n.startswith("test")):
                found.append(("%s::%s" % (name, method_name),
                              lambda c=value, n=method_name: c(n).debug,
                              lambda: None, marks_of(value)))
        elif name.startswith("Test") and inspect.isclass(value):
            for method_name, method in sorted(inspect.getmembers(value, inspect.ismethod),
                                              key=lambda item: _line(item[1])):
                if method_name.startswith("test"):
                    found.append(("%s::%s" % (name, method_name),
                                  lambda c=value, n=method_name: getattr(c(), n),
                                  method.__func__, marks_of(value)))
    return found


def _line(value):
    code = getattr(getattr(value, "__func__", value), "__code__", None)
    return code.co_firstlineno if code else 0


def run_file(path, counts):
    name = os.path.splitext(os.path.basename(path))[0]
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    try:
        module = imp.load_source(name, path)
    except pytest.Skipped as skipped:
        print("SKIPPED [1] %s: %s" % (path, skipped))
        counts["skipped"] += 1
        return
    namespace = vars(module)
    module_marks = marks_of(module)
    fixtures = Fixtures(namespace)
    for test_name, make, function, class_marks in collect(namespace):
        marks = module_marks + class_marks + marks_of(function)
        for case_id, arguments, case_marks in expand(function, marks):
            label = "%s::%s%s" % (os.path.basename(path), test_name,
                                  "[%s]" % case_id if case_id else "")
            reason = skip_reason(marks + case_marks)
            if reason is not None:
                print("SKIPPED [1] %s: %s" % (label, reason))
                counts["skipped"] += 1
                continue
            values, teardown = {}, []
            try:
                for fixture_name in fixtures.autouse():
                    fixtures.value(fixture_name, values, teardown)
                call_arguments = dict(arguments)
                for argument in argument_names(function):
                    if argument not in call_arguments:
                        call_arguments[argument] = fixtures.value(argument, values, teardown)
                make()(**call_arguments)
                Fixtures.finish(teardown)
            except pytest.Skipped as skipped:
                Fixtures.finish(teardown)
                print("SKIPPED [1] %s: %s" % (label, skipped))
                counts["skipped"] += 1
                continue
            except Exception:
                print("FAILED %s" % label)
                if arguments:
                    print("  with %s" % ", ".join("%s=%.200r" % item for item in sorted(arguments.items())))
                traceback.print_exc()
                counts["failed"] += 1
                try:
                    Fixtures.finish(teardown)
                except Exception:
                    traceback.print_exc()
                continue
            print("PASSED %s" % label)
            counts["passed"] += 1
    Fixtures.finish(fixtures.module_teardown)


def main(paths):
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for path in paths:
        run_file(path, counts)
    print("%(passed)d passed, %(failed)d failed, %(skipped)d skipped" % counts)
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
