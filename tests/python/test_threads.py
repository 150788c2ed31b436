"""Python threads that interleave at every opportunity (a switch interval of a microsecond) over
instances, overrides, lifetime links, converters, pickling, collection and module imports. Every
result is checked, and no C++ object is left alive at the end."""
import gc
import os
import pickle
import subprocess
import sys
import threading

import pytest

import threads as m

THREADS = 6
ROUNDS = 300


@pytest.fixture(autouse=True)
def switch_often():
    if sys.version_info[0] == 2:  # 2.7 switches after a count of bytecode instructions
        previous = sys.getcheckinterval()
        sys.setcheckinterval(1)
        yield
        sys.setcheckinterval(previous)
        return
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(previous)


class Barrier(object):
    """threading.Barrier's wait(), which 2.7 does not have."""

    def __init__(self, count):
        self.count, self.arrived, self.condition = count, 0, threading.Condition()

    def wait(self):
        with self.condition:
            self.arrived += 1
            self.condition.notify_all()
            while self.arrived < self.count:
                self.condition.wait(1.0)


def run_threads(work, count=THREADS):
    """Runs work(index) on `count` threads started together; re-raises the first failure."""
    failures = []
    start = getattr(threading, "Barrier", Barrier)(count)

    def body(index):
        try:
            start.wait()
            work(index)
        except BaseException as e:  # noqa: B902 - reported below
            failures.append(e)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
        assert not t.is_alive(), "a thread did not finish"
    if failures:
        raise failures[0]


@pytest.fixture
def no_live_nodes():
    gc.collect()
    before = m.live_nodes()
    yield
    gc.collect()
    assert m.live_nodes() == before, "every C++ node was destroyed"


class Doubler(m.Worker):
    def compute(self, x):
        return 2 * x


class Celsius(object):
    def __init__(self, degrees):
        self.degrees = degrees

    def is_celsius(self):
        return sum(range(20)) == 190   # Python code in the converter's test

    def celsius(self):
        return self.degrees


def test_instances_overrides_and_links(no_live_nodes):
    def work(index):
        for i in range(ROUNDS):
            n = m.Node(i)
            assert n.value == i
            inner = n.self()            # keeps n alive
            del n
            inner.value = index
            assert inner.value == index
            nurse, ward = m.Node(1), m.Node(2)
            m.hold(nurse, ward)
            del ward
            w = Doubler() if i % 2 else m.Worker()
            assert m.run_worker(w, i) == (2 * i if i % 2 else i + 1)
            if i % 50 == 0:
                gc.collect()

    run_threads(work)


def test_override_decisions_follow_changes_between_thread_switches():
    # Each thread changes its own class and instance between calls while the others do the same
    # with theirs: a recorded "no override" never outlives the change that ends it.
    def work(index):
        class Mine(m.Worker):
            pass

        w = Mine()
        for i in range(ROUNDS):
            assert m.run_worker(w, i) == i + 1
            step = i % 4
            if step == 0:
                w.compute = lambda x: -x
                assert m.run_worker(w, i) == -i
                del w.compute
            elif step == 1:
                Mine.compute = lambda self, x: x * index
                assert m.run_worker(w, i) == (i * index if type(w) is Mine else i + 1)
                del Mine.compute
            elif step == 2:
                w.unrelated = i  # a dictionary that holds something else
            elif sys.version_info[0] >= 3:
                # 2.7 refuses __class__ assignment between types whose deallocators differ.
                w.__class__ = m.Worker if type(w) is Mine else Mine

    run_threads(work)


def test_user_and_implicit_converters():
    def work(index):
        for i in range(ROUNDS):
            assert m.in_kelvin(Celsius(index + i)) == index + i + 273.0
        with pytest.raises(TypeError):
            m.in_kelvin(object())

    run_threads(work)


def test_pickling_with_every_protocol(no_live_nodes):
    modules = [pickle]
    try:
        import cPickle  # 2.7's C pickler
        modules.append(cPickle)
    except ImportError:
        pass
    protocols = pickle.HIGHEST_PROTOCOL + 1

    def work(index):
        for i in range(ROUNDS):
            value = index * 1000 + i
            for module in modules:
                copy = module.loads(module.dumps(m.Node(value), i % protocols))
                assert type(copy) is m.Node and copy.value == value, (module, i % protocols)

    run_threads(work)


def test_collection_of_cycles(no_live_nodes):
    def work(index):
        for i in range(ROUNDS // 3):
            n = m.Node(i)
            n.me = n                    # a cycle through the instance dictionary
            w = Doubler()
            w.me = w
            assert m.run_worker(w, index) == 2 * index
            del n, w
            if i % 10 == index % 10:
                gc.collect()

    run_threads(work)


IMPORT_BOTH = """
import sys, threading
if hasattr(sys, "setswitchinterval"):
    sys.setswitchinterval(1e-6)
else:  # 2.7
    sys.setcheckinterval(1)
failures = []
if hasattr(threading, "Barrier"):
    start = threading.Barrier(2)
else:  # 2.7: both threads wait for the main thread instead
    start = threading.Event()
    start.wait = lambda wait=start.wait: wait(60)
def load(name):
    try:
        start.wait()
        __import__(name)
    except BaseException as e:
        failures.append(repr(e))
ts = [threading.Thread(target=load, args=(n,)) for n in ("threads_import_a", "threads_import_b")]
for t in ts: t.start()
if not hasattr(threading, "Barrier"):
    start.set()
for t in ts: t.join()
assert not failures, failures
import threads_import_a as a, threads_import_b as b
for module, own, other in ((a, "a", "b"), (b, "b", "a")):
    assert module.done
    names = {n for n in vars(module) if n[0] in "ab" and n[1:].isdigit()}
    assert names == {own + str(i) for i in range(20)}, sorted(names)
    assert all(getattr(module, own + str(i))() == i for i in range(20))
print("ok")
"""


def test_concurrent_imports_bind_into_their_own_modules():
    # Each import runs once per process: a fresh interpreter per attempt.
    for _ in range(4):
        child = subprocess.Popen([sys.executable, "-c", IMPORT_BOTH], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, universal_newlines=True,
                                 env=os.environ.copy())
        out, err = child.communicate()
        assert child.returncode == 0 and out == "ok\n", err
