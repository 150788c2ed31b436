"""Standard-library conversion benchmark: vector<double> to and from a list (10, 10**3 and 10**6
items), map<string, int> of 10**3 entries both ways, a function<int(int)> made from a Python
callable and called 10**6 times from C++ or passed through and back; an int-based native
enumeration as argument and result (pybind11's enum_ stands in); a registered C++ exception caught
in Python and a Python exception through a C++ call. The same C++ code bound with this library and
with pybind11; prints the time per statement and the ratio to pybind11.
Run: bash bench/run.sh (or cmake --build <build> --target bench_stl).
"""
import importlib
import timeit

BINDINGS = ["stl_quorl", "stl_pybind"]
OPERATIONS = [
    ("vector<double> 10 to list", "make_vector(10)", 20000),
    ("vector<double> 10 from list", "sum_vector(small)", 20000),
    ("vector<double> 1e6 to list", "make_vector(1000000)", 5),
    ("vector<double> 1e3 from list", "sum_vector(medium)", 2000),
    ("vector<double> 1e6 from list", "sum_vector(large)", 5),
    ("map<string,int> 1e3 to dict", "make_map(1000)", 200),
    ("map<string,int> 1e3 from dict", "map_size(table)", 200),
    ("function<int(int)> 1e6 calls", "call_back(increment, 1000000)", 1),
    ("callable to function and back", "round_trip(increment)", 20000),
    ("native enum argument", "colour_number(green)", 20000),
    ("native enum result", "colour_of(2)", 20000),
    ("registered C++ exception", "try:\n    throw_custom()\nexcept CustomError:\n    pass", 5000),
    ("Python exception through C++", "try:\n    call_python(raiser)\nexcept ValueError:\n    pass",
     5000),
]


def raiser():
    raise ValueError("v")


def measure(module, statement, number):
    env = {name: getattr(module, name) for name in
           ["make_vector", "sum_vector", "make_map", "map_size", "call_back", "round_trip",
            "colour_number", "colour_of", "throw_custom", "CustomError", "call_python"]}
    env.update(small=[1.5] * 10, medium=[1.5] * 1000, large=[1.5] * 10**6,
               table=module.make_map(1000), increment=lambda x: x + 1,
               green=module.Colour.green, raiser=raiser)
    best = min(timeit.Timer(statement, globals=env).repeat(repeat=5, number=number))
    return best / number


def unit(seconds):
    if seconds >= 1e-3:
        return "%.2f ms" % (seconds * 1e3)
    if seconds >= 1e-6:
        return "%.2f us" % (seconds * 1e6)
    return "%.0f ns" % (seconds * 1e9)


def main():
    modules = {n: importlib.import_module(n) for n in BINDINGS}
    print("%-32s" % "time per statement" + "".join("%22s" % n for n in BINDINGS))
    for label, statement, number in OPERATIONS:
        times = {n: measure(modules[n], statement, number) for n in BINDINGS}
        base = times["stl_pybind"]
        print("%-32s" % label + "".join("%22s" % ("%s (%.2fx)" % (unit(times[n]), times[n] / base))
                                        for n in BINDINGS))


if __name__ == "__main__":
    main()
