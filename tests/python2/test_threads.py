"""Python 2 threads that interleave at every opportunity (a check interval of one bytecode) over
instances, overrides, lifetime links, converters, pickling, collection and module imports.
Every result is checked, and no C++ object is left alive at the end."""
import cPickle
import gc
import os
import pickle
import subprocess
import sys
import threading
import unittest

import threads as m

THREADS = 6
ROUNDS = 200


class Barrier(object):
    """2.7's threading has no Barrier: releases every waiter once `count` have arrived."""

    def __init__(self, count):
        self.count, self.condition = count, threading.Condition()

    def wait(self):
        with self.condition:
            self.count -= 1
            if self.count == 0:
                self.condition.notify_all()
            while self.count > 0:
                self.condition.wait(1)


def run_threads(work, count=THREADS):
    """Runs work(index) on `count` threads started together; re-raises the first failure."""
    failures = []
    start = Barrier(count)

    def body(index):
        try:
            start.wait()
            work(index)
        except BaseException as e:  # reported below
            failures.append(e)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
        assert not t.is_alive(), "a thread did not finish"
    if failures:
        raise failures[0]


class Doubler(m.Worker):
    def compute(self, x):
        return 2 * x


class Celsius:
    """Old-style on purpose: the user converter calls its methods like any other object's."""

    def __init__(self, degrees):
        self.degrees = degrees

    def is_celsius(self):
        return sum(range(20)) == 190   # Python code in the converter's test

    def celsius(self):
        return self.degrees


class Threads(unittest.TestCase):
    def setUp(self):
        self.interval = sys.getcheckinterval()
        sys.setcheckinterval(1)
        gc.collect()
        self.nodes = m.live_nodes()

    def tearDown(self):
        sys.setcheckinterval(self.interval)
        gc.collect()
        self.assertEqual(m.live_nodes(), self.nodes, "every C++ node was destroyed")

    def test_instances_overrides_and_links(self):
        def work(index):
            for i in range(ROUNDS):
                n = m.Node(i if i % 2 else long(i))
                assert n.value == i
                inner = n.self()            # keeps n alive
                del n
                inner.value = index
                assert inner.value == index
                nurse, ward = m.Node(1), m.Node(2)
                m.hold(nurse, ward)
                del ward
                w = Doubler() if i % 2 else m.Worker()
                expected = 2 * i if i % 2 else i + 1
                assert m.run_worker(w, i) == expected
                # The unbound C++ method is the virtual call, which finds the override.
                assert m.Worker.compute(w, i) == expected, (m.Worker.compute(w, i), expected)
                if i % 50 == 0:
                    gc.collect()

        run_threads(work)

    def test_user_and_implicit_converters(self):
        def work(index):
            for i in range(ROUNDS):
                assert m.in_kelvin(Celsius(index + i)) == index + i + 273.0
            try:
                m.in_kelvin(object())
            except TypeError:
                pass
            else:
                raise AssertionError("an object without celsius() was converted")

        run_threads(work)

    def test_pickling_with_every_protocol(self):
        def work(index):
            for i in range(ROUNDS):
                value = index * 1000 + i
                for module in (pickle, cPickle):
                    copy = module.loads(module.dumps(m.Node(value), i % 3))
                    assert type(copy) is m.Node and copy.value == value, (module, i % 3)

        run_threads(work)

    def test_collection_of_cycles(self):
        def work(index):
            for i in range(ROUNDS // 3):
                n = m.Node(i)
                n.me = n
                w = Doubler()
                w.me = w
                assert m.run_worker(w, index) == 2 * index
                del n, w
                if i % 10 == index % 10:
                    gc.collect()

        run_threads(work)


IMPORT_BOTH = """
import sys, threading
sys.setcheckinterval(1)
failures = []
ready = threading.Event()
def load(name):
    try:
        ready.wait()
        __import__(name)
    except BaseException as e:
        failures.append(repr(e))
ts = [threading.Thread(target=load, args=(n,)) for n in ("threads_import_a", "threads_import_b")]
for t in ts: t.start()
ready.set()
for t in ts: t.join()
assert not failures, failures
import threads_import_a as a, threads_import_b as b
for module, own in ((a, "a"), (b, "b")):
    assert module.done
    names = set(n for n in vars(module) if n[0] in "ab" and n[1:].isdigit())
    assert names == set(own + str(i) for i in range(20)), sorted(names)
    assert all(getattr(module, own + str(i))() == i for i in range(20))
print("ok")
"""


class Imports(unittest.TestCase):
    def test_concurrent_imports_bind_into_their_own_modules(self):
        # Each import runs once per process: a fresh interpreter per attempt.
        for _ in range(4):
            child = subprocess.Popen([sys.executable, "-c", IMPORT_BOTH], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=os.environ.copy())
            out, err = child.communicate()
            self.assertEqual((child.returncode, out), (0, "ok\n"), err)


if __name__ == "__main__":
    unittest.main()
