"""Per-call cost of array arguments that may copy: an Eigen::Ref<const MatrixXd> argument (a view
of a column-major array, a copy of a row-major one) and a converted array (int64 values given to
a double parameter, copied by NumPy), bound here and with pybind11, timed side by side in one
process. Small arrays, so the rows show the binding's overhead rather than the copy."""
import importlib
import timeit

import numpy as np

BINDINGS = ["arrays_quorl", "arrays_pybind"]
ROWS = [
    ("Ref, 4x4 F order (view)", "ref_sum(f_order)", 200000),
    ("Ref, 4x4 C order (copy)", "ref_sum(c_order)", 200000),
    ("converted, int64[10]", "converted_sum(ints)", 100000),
    ("exact, float64[10]", "converted_sum(doubles)", 200000),
]


def measure(module, statement, number):
    env = {"ref_sum": module.ref_sum, "converted_sum": module.converted_sum,
           "f_order": np.asfortranarray(np.ones((4, 4))), "c_order": np.ones((4, 4)),
           "ints": np.arange(10), "doubles": np.arange(10.0)}
    return min(timeit.Timer(statement, globals=env).repeat(repeat=7, number=number)) / number


def main():
    modules = {n: importlib.import_module(n) for n in BINDINGS}
    for n, m in modules.items():
        assert m.ref_sum(np.ones((4, 4))) == 16.0 and m.converted_sum(np.arange(10)) == 45.0, n
    print("%-26s" % "argument" + "".join("%22s" % n for n in BINDINGS))
    for label, statement, number in ROWS:
        times = {n: min(measure(modules[n], statement, number) for _ in range(3)) for n in BINDINGS}
        base = times["arrays_pybind"]
        print("%-26s" % label + "".join("%22s" % ("%.3f us (%.2fx)" % (times[n] * 1e6, times[n] / base))
                                         for n in BINDINGS))


if __name__ == "__main__":
    main()
