"""Call-support benchmark: virtual functions overridden in Python and called from C++, iteration
over a C++ container from Python, a Python list walked from C++. The same C++ code bound with this
library and with pybind11; prints ns per item and the ratio to pybind11.
Run: bash bench/run.sh (or cmake --build <build> --target bench_callsupport).
"""
import importlib
import timeit

BINDINGS = ["callsupport_quorl", "callsupport_pybind"]
N = 1000  # items per statement
OPERATIONS = [
    ("virtual, Python override", "call_many(overridden, N)"),
    ("virtual, C++ default", "call_many(plain, N)"),
    ("iterate C++ container", "for _ in bag: pass"),
    ("walk Python list in C++", "sum_list(items)"),
]


def environment(module):
    class Overridden(module.Base):
        def value(self, x):
            return x + 1

    return {"call_many": module.call_many, "overridden": Overridden(), "plain": module.Base(),
            "bag": module.Bag(N), "sum_list": module.sum_list, "items": list(range(N)), "N": N}


def measure(modules, statement, number=20, repeat=60):
    """The best time per item of each binding. The bindings take turns, one short run each, so
    that a loaded machine slows them alike and the best of many runs is an unloaded one."""
    timers = {n: timeit.Timer(statement, globals=environment(m)) for n, m in modules.items()}
    best = dict.fromkeys(timers, float("inf"))
    for _ in range(repeat):
        for n, timer in timers.items():
            best[n] = min(best[n], timer.timeit(number))
    return {n: t / number / N * 1e9 for n, t in best.items()}


def main():
    modules = {n: importlib.import_module(n) for n in BINDINGS}
    print("%-28s" % "ns per item" + "".join("%24s" % n for n in BINDINGS))
    for label, statement in OPERATIONS:
        times = measure(modules, statement)
        base = times["callsupport_pybind"]
        print("%-28s" % label + "".join("%24s" % ("%.1f (%.2fx)" % (times[n], times[n] / base))
                                         for n in BINDINGS))


if __name__ == "__main__":
    main()
