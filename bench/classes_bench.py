"""Class benchmark: the same Point/Derived bound with this library, pybind11 and the C API.

Prints ns per operation for each binding and the ratio to the hand-written C API module.
Run: cmake --build <build> --target bench_classes (a Release build with -DQUORL_PYTHON_BENCH=ON).
"""
import importlib
import importlib.util
import os
import re
import subprocess
import sys
import timeit

BINDINGS = ["classes_capi", "classes_quorl", "classes_pybind"]
OPERATIONS = [
    ("Point(1.0, 2.0)", "Point(1.0, 2.0)"),
    ("p.norm()", "p.norm()"),
    ("p.x", "p.x"),
    ("p.x = 1.0", "p.x = 1.0"),
    ("dist(p)", "dist(p)"),
    ("origin()", "origin()"),
    ("dist(d)", "dist(d)"),
]


def measure(module, statement, number):
    env = environment(module)
    timer = timeit.Timer(statement, globals=env)
    best = min(timer.repeat(repeat=7, number=number))
    empty = min(timeit.Timer("pass", globals=env).repeat(repeat=7, number=number))
    return (best - empty) / number * 1e9


def environment(module):
    return {"Point": module.Point, "dist": module.dist, "origin": module.origin,
            "p": module.Point(3.0, 4.0), "d": module.Derived(3.0, 4.0)}


def run_loop(name, statement, count):
    """Child mode: runs the statement `count` times (under callgrind)."""
    env = environment(importlib.import_module(name))
    exec(compile("for _ in range(%d):\n    %s\n" % (count, statement), "bench", "exec"), env)


def instructions(name, statement, count):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                          sys.executable, __file__, "--loop", name, statement, str(count)],
                         capture_output=True, text=True, env=os.environ).stderr
    return int(re.search(r"Collected : (\d+)", out).group(1))


def callgrind_main(names, small=1000, large=11000):
    """Instructions per operation, net of the loop: (I(large) - I(small)) / (large - small)."""
    print("callgrind instructions per operation")
    print("%-18s" % "operation" + "".join("%16s" % n for n in names))
    loop = {n: (instructions(n, "pass", large) - instructions(n, "pass", small)) for n in names}
    for label, statement in OPERATIONS:
        row = "%-18s" % label
        for n in names:
            net = instructions(n, statement, large) - instructions(n, statement, small) - loop[n]
            row += "%16d" % (net // (large - small))
        print(row)


def main(number=200000):
    modules = {}
    for name in BINDINGS:
        try:
            modules[name] = importlib.import_module(name)
        except ImportError as e:
            print("skipping %s: %s" % (name, e))
    names = [n for n in BINDINGS if n in modules]
    print("%-18s" % "operation" + "".join("%22s" % n for n in names))
    for label, statement in OPERATIONS:
        times = {n: measure(modules[n], statement, number) for n in names}
        base = times.get("classes_capi")
        row = "%-18s" % label
        for n in names:
            ratio = " (%.2fx)" % (times[n] / base) if base else ""
            row += "%22s" % ("%.1f ns%s" % (times[n], ratio))
        if "classes_quorl" in times and "classes_pybind" in times:
            row += "   quorl/pybind11 %.2f" % (times["classes_quorl"] / times["classes_pybind"])
        print(row)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--loop"]:
        run_loop(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1:2] == ["--callgrind"]:
        callgrind_main([n for n in BINDINGS if importlib.util.find_spec(n)])
    else:
        main(int(sys.argv[1]) if len(sys.argv) > 1 else 200000)
