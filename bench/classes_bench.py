"""Class benchmark: the same Point/Derived bound with this library, pybind11 and the C API.

Prints ns per operation for each binding and the ratio to the hand-written C API module.
Run from the build's bench directory (see bench/README or the functions benchmark runner).
"""
import importlib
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
    env = {"Point": module.Point, "dist": module.dist, "origin": module.origin,
           "p": module.Point(3.0, 4.0), "d": module.Derived(3.0, 4.0)}
    timer = timeit.Timer(statement, globals=env)
    best = min(timer.repeat(repeat=7, number=number))
    empty = min(timeit.Timer("pass", globals=env).repeat(repeat=7, number=number))
    return (best - empty) / number * 1e9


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
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 200000)
