"""Array benchmark: the sum of a 10**6-element float64 NumPy array, and returning a 10**6-element
array, bound with this library, by hand against the C API and with pybind11's array_t, timed
side by side in one process. Small sizes show the per-call overhead alone.

Prints the best time per call and the ratio to the hand-written module; the targets are within
1.1x of the hand-written module and at or below pybind11 (within a 2% timing noise margin).

The C++ work is the same machine code for every binding (bench/buffers_bench.cpp). glibc would
hand each 8 MB result back to the kernel and page it in again on the next call, sometimes and not
others, which made the 10**6 rows differ by hundreds of microseconds between bindings that do the
same; malloc is therefore told to keep freed memory (mallopt below), so the rows measure the
bindings."""
import ctypes
import importlib
import sys
import timeit

import numpy as np

BINDINGS = ["buffers_capi", "buffers_quorl", "buffers_pybind"]
ROWS = [
    ("total(10**6 doubles)", "total(big)", 200),
    ("ramp(10**6)", "ramp(1000000)", 100),
    ("total(10 doubles)", "total(small)", 200000),
    ("ramp(10)", "ramp(10)", 200000),
]
TARGET = 1.1
NOISE = 1.02
M_TRIM_THRESHOLD, M_TOP_PAD, M_MMAP_THRESHOLD = -1, -2, -3


def keep_freed_memory():
    libc = ctypes.CDLL(None)
    for option, value in [(M_MMAP_THRESHOLD, 64 << 20), (M_TRIM_THRESHOLD, 256 << 20),
                          (M_TOP_PAD, 64 << 20)]:
        libc.mallopt(option, value)


def measure(module, statement, number):
    env = {"total": module.total, "ramp": module.ramp, "big": np.arange(1e6), "small": np.arange(10.0)}
    timer = timeit.Timer(statement, globals=env)
    return min(timer.repeat(repeat=9, number=number)) / number


def main():
    keep_freed_memory()
    modules = {n: importlib.import_module(n) for n in BINDINGS}
    for n, m in modules.items():
        assert m.total(np.arange(1e6)) == 499999500000.0, n
        r = m.ramp(5)
        assert type(r) is np.ndarray and r.tolist() == [0, 1, 2, 3, 4], n
    print("%-22s" % "operation" + "".join("%22s" % n for n in BINDINGS))
    failed = []
    for label, statement, number in ROWS:
        for n in BINDINGS:  # warm-up: the first large results grow the heap
            measure(modules[n], statement, max(1, number // 20))
        # Interleaved rounds, best of each: the machine is shared and noisy.
        times = {n: min(measure(modules[n], statement, number) for _ in range(3)) for n in BINDINGS}
        base = times["buffers_capi"]
        row = "%-22s" % label
        for n in BINDINGS:
            row += "%22s" % ("%.2f us (%.2fx)" % (times[n] * 1e6, times[n] / base))
        print(row)
        if "10**6" in label:
            ours, peer = times["buffers_quorl"], times["buffers_pybind"]
            if ours > TARGET * base or ours > NOISE * peer:
                failed.append(label)
    if failed:
        print("targets missed (within %.1fx of the hand-written module, at or below pybind11): %s"
              % (TARGET, ", ".join(failed)))
        return 1
    print("targets met: within %.1fx of the hand-written module and at or below pybind11" % TARGET)
    return 0


if __name__ == "__main__":
    sys.exit(main())
