"""Import time of a class binding: the module body binds one class with 128 methods, 64
properties and 32 data members. Each import runs in a fresh interpreter; the best of the runs is
reported, with the interpreter's own start subtracted."""
import os
import subprocess
import sys

RUNS = 40
PROBE = ("import time, sys; sys.path[:0] = [{path!r}]; t = time.perf_counter(); import {module}; "
         "print(time.perf_counter() - t)")


def import_seconds(module, path):
    best = None
    for _ in range(RUNS):
        out = subprocess.run([sys.executable, "-c", PROBE.format(path=path, module=module)],
                             check=True, capture_output=True, text=True).stdout
        seconds = float(out)
        best = seconds if best is None else min(best, seconds)
    return best


def main():
    path = os.environ.get("PYTHONPATH", "").split(os.pathsep)[0]
    for module in ("class_binding_quorl",):
        print(f"{module:24s} import {import_seconds(module, path) * 1e3:7.2f} ms")


if __name__ == "__main__":
    main()
