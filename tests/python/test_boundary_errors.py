"""Every place where Python calls into the library, fed a C++ body that throws or a Python
callback that raises: each failure becomes a Python exception at the call, or reaches
sys.unraisablehook where Python has no caller to tell, and nothing stays pending afterwards."""
# Not run on 2.7 yet: written with Python 3's syntax and expectations only.
# needs: python3
import contextlib
import gc
import pickle
import sys
import weakref

import pytest

import boundary_errors as m


@contextlib.contextmanager
def unraisable():
    """Collects (exception type, object) of what reaches sys.unraisablehook inside the block.

    The hook's argument is not tracked by the collector in 3.11: keeping it (with its traceback,
    whose frames refer back to the list) would make an uncollectable cycle.
    """
    seen = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda u: seen.append((u.exc_type, u.object))
    try:
        yield seen
    finally:
        sys.unraisablehook = old


def assert_nothing_pending():
    # An error indicator left set would make this call fail with SystemError.
    assert m.call(lambda: 42) == 42


def raising(exc):
    def callback():
        raise exc

    return callback


# ---- the call slot of function objects ----

@pytest.mark.parametrize("kind, exc_type, text", [
    ("runtime", RuntimeError, "runtime failure"),
    ("range", IndexError, "index out of range"),
    ("invalid", ValueError, "invalid value"),
    ("alloc", MemoryError, ""),
    ("int", RuntimeError, "unidentifiable C++ exception"),
    ("custom", KeyError, "custom error 3"),
    ("translated", LookupError, "translated"),
    ("throwing_translator", RuntimeError, "the translator itself failed"),
    # Failures reported without a Python exception: a clear RuntimeError, never SystemError.
    ("silent", RuntimeError, "a C++ exception translator set no Python exception"),
    ("bare_error_already_set", RuntimeError, "error_already_set thrown with no Python exception pending"),
])
def test_every_cpp_exception_becomes_a_python_exception(kind, exc_type, text):
    with pytest.raises(exc_type) as info:
        m.throw_kind(kind)
    assert type(info.value) is exc_type
    assert text in str(info.value)
    assert_nothing_pending()


@pytest.mark.parametrize("exc", [ValueError("v"), KeyboardInterrupt(), SystemExit(3), StopIteration(1)])
def test_python_callback_error_crosses_cpp_unchanged(exc):
    with pytest.raises(type(exc)) as info:
        m.call(raising(exc))
    assert info.value is exc
    assert m.call_and_swallow(raising(exc)) is False
    assert_nothing_pending()


# ---- dealloc: a held object's destructor that calls back into Python ----

def test_destructor_error_goes_to_the_unraisable_hook():
    with unraisable() as seen:
        w = m.Watcher(raising(ValueError("from destructor")))
        del w
        assert_nothing_pending()
    assert [t for t, _ in seen] == [ValueError]
    assert seen[0][1] is m.Watcher
    assert m.live_watchers() == 0


def test_destructor_running_while_an_exception_propagates():
    ran = []

    def unwinding():
        w = m.Watcher(lambda: ran.append("destructor"))  # noqa: F841 (dies with the frame)
        raise KeyError("outer")

    def unwinding_into_raising_destructor():
        w = m.Watcher(raising(ZeroDivisionError("inner")))  # noqa: F841
        raise KeyError("outer")

    with pytest.raises(KeyError, match="outer"):
        unwinding()
    assert ran == ["destructor"], "the callback ran, with the outer exception set aside"
    with unraisable() as seen:
        with pytest.raises(KeyError, match="outer"):
            unwinding_into_raising_destructor()
    assert [t for t, _ in seen] == [ZeroDivisionError]
    assert_nothing_pending()


def test_destructor_error_in_a_collected_cycle():
    with unraisable() as seen:
        w = m.Watcher(raising(OSError("cycle")))
        w.me = w
        ref = weakref.ref(w)
        del w
        gc.collect()
    assert ref() is None
    assert [t for t, _ in seen] == [OSError]
    assert m.live_watchers() == 0


# ---- init: constructors that throw or whose arguments raise ----

@pytest.mark.parametrize("args, exc_type", [
    ((-1,), ValueError),                                    # the C++ constructor throws
    ((raising(LookupError("factory")), 1), LookupError),   # a member's initialiser raises
    (("x",), TypeError),                                    # no overload
])
def test_throwing_constructor_leaves_no_object(args, exc_type):
    before = m.live_watchers()
    with pytest.raises(exc_type):
        m.Fragile(*args)
    assert m.live_watchers() == before, "the partly built holder is destroyed"
    assert_nothing_pending()


# ---- descriptors: data members, properties and static properties ----

@pytest.mark.parametrize("value, exc_type, text", [
    ("warm", ValueError, "celsius from text is refused"),   # converter raises (Python error)
    (-300.0, IndexError, "below absolute zero"),            # converter throws (C++)
    (5, TypeError, "did not match C\\+\\+ signature"),          # no converter applies
])
def test_member_set_through_a_failing_converter(value, exc_type, text):
    t = m.Thermometer()
    t.reading = 20.0
    with pytest.raises(exc_type, match=text):
        t.reading = value
    assert t.reading == 20.0, "a failed assignment changes nothing"


def test_member_get_through_a_failing_converter():
    t = m.Thermometer()
    t.reading = 1000.0
    with pytest.raises(OverflowError, match="too hot to show"):
        t.reading
    assert_nothing_pending()


def test_property_accessors_that_throw():
    t = m.Thermometer()
    with pytest.raises(ValueError, match="setter refuses"):
        t.guarded = -1
    t.guarded = 3
    assert t.guarded == 3


@pytest.mark.parametrize("target", ["class", "instance"])
def test_static_property_accessors_that_throw(target):
    owner = m.Thermometer if target == "class" else m.Thermometer()
    try:
        with pytest.raises(IndexError, match="static setter refuses"):
            m.Thermometer.level = 101
        m.Thermometer.level = -1
        with pytest.raises(RuntimeError, match="static getter refuses"):
            owner.level
    finally:
        m.Thermometer.level = 0
    assert owner.level == 0


# ---- repr and str ----

def test_enum_repr_when_the_module_lookup_raises():
    class Refusing(object):
        def __get__(self, obj, cls):
            raise RuntimeError("module lookup")

    saved = m.Colour.__dict__["__module__"]
    m.Colour.__module__ = Refusing()
    try:
        with pytest.raises(RuntimeError, match="module lookup"):
            repr(m.Colour.red)
        assert str(m.Colour.red) == "red", "str needs no module"
    finally:
        m.Colour.__module__ = saved
    assert repr(m.Colour.red) == "boundary_errors.Colour.red"
    assert repr(m.Colour(7)) == "boundary_errors.Colour(7)"


def test_function_repr_and_doc():
    assert "Quorl.Python.function" in repr(m.throw_kind)
    assert "throw_kind" in m.throw_kind.__doc__


# ---- the weak-reference callback of life support ----

def test_patient_released_by_life_support_raises_in_its_finaliser():
    class Patient(object):
        def __del__(self):
            raise ValueError("patient finaliser")

    box = m.Box()
    m.hold(box, Patient())
    with unraisable() as seen:
        del box
    assert [t for t, _ in seen] == [ValueError]
    assert_nothing_pending()


def test_life_support_callback_called_by_hand_is_refused():
    box, ward = m.Box(), m.Box()
    m.hold(box, ward)
    callback = weakref.getweakrefs(box)[0].__callback__
    with pytest.raises(TypeError, match="called only when its nurse dies"):
        callback(weakref.ref(ward))
    watch = weakref.ref(ward)
    del ward
    assert watch() is not None
    del box
    assert watch() is None


# ---- __reduce__: pickling with hooks that throw or raise ----

@pytest.mark.parametrize("weight, exc_type, text", [
    (-1, RuntimeError, "getinitargs refuses"),
    (0, RuntimeError, "getstate refuses"),
    (200, ValueError, "setstate refuses"),
])
def test_pickle_hooks_in_cpp_that_throw(weight, exc_type, text):
    p = m.Parcel()
    p.weight = weight
    with pytest.raises(exc_type, match=text):
        pickle.loads(pickle.dumps(p))
    assert_nothing_pending()


class RaisingInitArgs(m.Parcel):
    def __getinitargs__(self):
        raise ZeroDivisionError("getinitargs")


class RaisingState(m.Parcel):
    def __getstate__(self):
        raise ZeroDivisionError("getstate")


class RaisingSafety(m.Parcel):
    @property
    def __safe_for_unpickling__(self):
        raise ZeroDivisionError("safety")


class RaisingDict(m.Parcel):
    @property
    def __dict__(self):
        raise ZeroDivisionError("dict")


@pytest.mark.parametrize("cls", [RaisingInitArgs, RaisingState, RaisingSafety, RaisingDict])
def test_pickle_hooks_in_python_that_raise(cls):
    for protocol in (0, 2, pickle.HIGHEST_PROTOCOL):
        with pytest.raises(ZeroDivisionError):
            pickle.dumps(cls(), protocol)
    assert_nothing_pending()


# ---- iterators ----

@pytest.mark.parametrize("on_increment, items, exc_type", [
    (False, [0, 1, 2], RuntimeError),  # dereferencing the fourth item throws
    (True, [0, 1], IndexError),        # advancing to the fourth position throws
])
def test_cpp_iterator_throwing_mid_way(on_increment, items, exc_type):
    got = []
    with pytest.raises(exc_type):
        for x in m.FaultySequence(5, 3, on_increment):
            got.append(x)
    assert got == items
    assert list(m.FaultySequence(3, 7, on_increment)) == [0, 1, 2]


def interrupted():
    yield 1
    yield 2
    raise OSError("mid-way")


class RaisingIter(object):
    def __iter__(self):
        raise LookupError("no iterator")


class NotAnIterator(object):
    def __iter__(self):
        return 5


@pytest.mark.parametrize("make, exc_type", [
    (interrupted, OSError),
    (lambda: [1, "x"], TypeError),   # an item that does not convert
    (RaisingIter, LookupError),
    (NotAnIterator, TypeError),
])
def test_python_iterator_raising_for_stl_input_iterator(make, exc_type):
    with pytest.raises(exc_type):
        m.sum_items(make())
    assert m.sum_items([1, 2, 3]) == 6
    assert_nothing_pending()


# ---- overrides ----

class RaisingTask(m.Task):
    def run(self, x):
        raise ArithmeticError("override raised")

    def label(self):
        return 5  # not a str


class RaisingLookupTask(m.Task):
    @property
    def run(self):
        raise ValueError("lookup raised")

    def label(self):
        raise KeyboardInterrupt


@pytest.mark.parametrize("call, exc_type", [
    (lambda: m.run_task(RaisingTask(), 1), ArithmeticError),
    (lambda: m.label_of(RaisingTask()), TypeError),                # wrong result type
    (lambda: m.label_of(m.Task()), RuntimeError),                  # pure virtual, no override
    (lambda: m.label_of(RaisingLookupTask()), KeyboardInterrupt),
])
def test_override_failures_reach_the_caller(call, exc_type):
    with pytest.raises(exc_type):
        call()
    assert_nothing_pending()


def test_override_lookup_that_raises_means_no_override():
    with unraisable() as seen:
        assert m.run_task(RaisingLookupTask(), 4) == 4
    assert [t for t, _ in seen] == [ValueError]
    assert_nothing_pending()


# ---- no reference drift on the failure paths above (debug interpreter) ----

def _swallow_unraisable(fn):
    def call():
        old = sys.unraisablehook
        sys.unraisablehook = lambda u: None
        try:
            fn()
        finally:
            sys.unraisablehook = old
    return call


@pytest.mark.parametrize("fn, expect", [
    (lambda: m.throw_kind("silent"), RuntimeError),
    (lambda: m.throw_kind("bare_error_already_set"), RuntimeError),
    (lambda: m.throw_kind("throwing_translator"), RuntimeError),
    (lambda: m.throw_kind("custom"), KeyError),
    (lambda: m.Fragile(-1), ValueError),
    (lambda: m.sum_items(interrupted()), OSError),
    (lambda: m.run_task(RaisingTask(), 1), ArithmeticError),
    (lambda: list(m.FaultySequence(5, 3, False)), RuntimeError),
    (lambda: pickle.dumps(RaisingState()), ZeroDivisionError),
    (_swallow_unraisable(lambda: m.Watcher(raising(ValueError("d")))), None),
    (_swallow_unraisable(lambda: m.run_task(RaisingLookupTask(), 4)), None),
])
def test_failure_paths_do_not_drift(no_drift, fn, expect):
    no_drift(fn, m, expect=expect)


# ---- further slot misuse: each a clear Python exception ----

class HugeResultTask(m.Task):
    def run(self, x):
        return 2**100  # does not fit the C++ result

    def label(self):
        return "huge"


class RecursiveTask(m.Task):
    def run(self, x):
        return m.run_task(self, x)  # C++ -> Python -> C++ ... without end

    def label(self):
        return "recursive"


class NotASequenceInitArgs(m.Parcel):
    def __getinitargs__(self):
        return 5


@pytest.mark.parametrize("call, exc_type", [
    (lambda: delattr(m.Thermometer(), "reading"), AttributeError),      # member: no deleter
    (lambda: delattr(m.Thermometer(), "guarded"), AttributeError),      # property: no deleter
    (lambda: delattr(m.Thermometer, "level"), AttributeError),          # static: no deleter
    (lambda: m.Parcel.__new__(m.Parcel).weight, TypeError),             # never initialised
    (lambda: m.Parcel.__new__(m.Parcel).__reduce__(), TypeError),
    (lambda: m.Parcel().__setstate__(5), TypeError),
    (lambda: m.Parcel().__setstate__(), TypeError),
    (lambda: pickle.dumps(NotASequenceInitArgs()), TypeError),
    (lambda: m.Colour("x"), ValueError),
    (lambda: m.run_task(HugeResultTask(), 1), OverflowError),
    (lambda: m.run_task(RecursiveTask(), 1), RecursionError),
])
def test_slot_misuse_raises_clearly(call, exc_type):
    with pytest.raises(exc_type):
        call()
    assert_nothing_pending()


def test_iterator_continues_after_an_item_failed():
    it = iter(m.FaultySequence(5, 2, False))
    assert [next(it), next(it)] == [0, 1]
    with pytest.raises(RuntimeError, match="dereference failed"):
        next(it)
    assert list(it) == [3, 4], "the failed position is passed, as in the C++ loop"
