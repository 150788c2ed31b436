"""Cost of one def(): code bytes and compile milliseconds per binding, measured on 50 distinct
two-argument signatures with keyword names, as the difference between a module that binds them and
one that binds none (same translation unit otherwise), for this library and for pybind11.

Run through bench/run.sh (or: python3 bench/def_cost.py --build build/bench)."""
import argparse
import json
import os
import shlex
import subprocess
import tempfile
import time

COUNT = 50
RUNS = 3
TYPES = ["int", "long", "short", "unsigned", "unsigned long", "double", "float", "bool"]
# Recorded for the leanest peer on this machine image (not installed here).
LEANEST_PEER = ("leanest peer (recorded)", 543, 32.0)

PRELUDE = {
    "quorl": "#include <quorl/python.hpp>\nnamespace py = quorl::python;\n",
    "pybind11": "#include <pybind11/pybind11.h>\nnamespace py = pybind11;\nusing namespace py::literals;\n",
}


def signatures():
    pairs = [(a, b) for a in TYPES for b in TYPES]
    return pairs[:COUNT]


def source(library, count):
    lines = [PRELUDE[library], "namespace {"]
    for i, (a, b) in enumerate(signatures()[:count]):
        lines.append(f"{a} f{i}({a} x, {b} y) {{ return static_cast<{a}>(x + y); }}")
    lines.append("} // namespace")
    if library == "quorl":
        lines.append("QUORL_PYTHON_MODULE(def_cost) {")
        body = '    py::def("f{i}", &f{i}, (py::arg("x"), py::arg("y")));'
    else:
        lines.append("PYBIND11_MODULE(def_cost, m) {")
        body = '    m.def("f{i}", &f{i}, "x"_a, "y"_a);'
    lines += [body.format(i=i) for i in range(count)]
    lines.append("}")
    return "\n".join(lines) + "\n"


def compile_flags(build, library):
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {os.path.basename(c["file"]): c for c in json.load(f)}
    entry = commands["bench_quorl.cpp" if library == "quorl" else "bench_pybind.cpp"]
    args = shlex.split(entry["command"])
    kept, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c" and not a.endswith(".cpp") and not a.startswith("-D") or a == "-DNDEBUG":
            kept.append(a)
    return args[0], kept


def measure(build, library, count, tmp):
    cxx, flags = compile_flags(build, library)
    src = os.path.join(tmp, f"{library}_{count}.cpp")
    with open(src, "w") as f:
        f.write(source(library, count))
    out = os.path.join(tmp, f"{library}_{count}.so")
    cmd = [cxx] + flags + [src, "-shared", "-o", out]
    if library == "quorl":
        cmd += ["-L" + os.path.join(build, "lib"), "-lquorl_python3"]
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    subprocess.run(["strip", "--strip-all", out], check=True)
    text = int(subprocess.run(["size", "-A", out], check=True, capture_output=True, text=True)
               .stdout.split("\n.text")[1].split()[0])
    return best, os.path.getsize(out), text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    print(f"\nper def(), {COUNT} distinct two-argument signatures with keywords "
          f"(difference to an empty module, best of {RUNS} compiles)")
    print(f"{'library':26}{'code B/def':>12}{'stripped B/def':>16}{'compile ms/def':>16}"
          f"{'module compile s':>18}{'stripped KiB':>14}")
    with tempfile.TemporaryDirectory() as tmp:
        for library in ("quorl", "pybind11"):
            t0, s0, c0 = measure(args.build, library, 0, tmp)
            t1, s1, c1 = measure(args.build, library, COUNT, tmp)
            print(f"{library:26}{(c1 - c0) / COUNT:12.0f}{(s1 - s0) / COUNT:16.0f}"
                  f"{(t1 - t0) / COUNT * 1e3:16.1f}{t1:18.2f}{s1 / 1024:14.1f}")
    name, code, ms = LEANEST_PEER
    print(f"{name:26}{code:12}{'':>16}{ms:16.1f}")


if __name__ == "__main__":
    main()
