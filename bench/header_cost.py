"""What the headers and a class cost: preprocessed lines and compile time of a module with one
function, and stripped bytes and compile milliseconds per exposed class (a module with 10 small
classes, two methods each and no std::shared_ptr, less one with none), for this library and for
pybind11, with the flags of the benchmark modules. Compile times are CPU seconds.

Run through bench/run.sh (or: python3 bench/header_cost.py --build build/bench)."""
import argparse
import os
import resource
import subprocess
import tempfile

from def_cost import PRELUDE, compile_flags

CLASSES = 10
RUNS = 3


def one_function(library):
    body = ('    py::def("add", &add);' if library == "quorl" else '    m.def("add", &add);')
    return "\n".join([PRELUDE[library], "int add(int a, int b) { return a + b; }",
                      entry(library), body, "}"]) + "\n"


def entry(library):
    return "QUORL_PYTHON_MODULE(cost) {" if library == "quorl" else "PYBIND11_MODULE(cost, m) {"


def classes(library, count):
    lines = [PRELUDE[library], "namespace {"]
    for i in range(count):
        lines.append(f"struct C{i} {{ int v = {i}; int get() const {{ return v; }} "
                     f"void set(int x) {{ v = x; }} }};")
    lines += ["} // namespace", entry(library)]
    for i in range(count):
        if library == "quorl":
            lines.append(f'    py::class_<C{i}>("C{i}").def("get", &C{i}::get).def("set", &C{i}::set);')
        else:
            lines.append(f'    py::class_<C{i}>(m, "C{i}").def(py::init<>())'
                         f'.def("get", &C{i}::get).def("set", &C{i}::set);')
    lines.append("}")
    return "\n".join(lines) + "\n"


def cpu_seconds():
    """User and system time of the finished child processes (the compiler, assembler and linker
    included): steadier than the wall clock on a loaded machine."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def build(build_dir, library, text, tmp, name):
    cxx, flags = compile_flags(build_dir, library)
    src = os.path.join(tmp, name + ".cpp")
    with open(src, "w") as f:
        f.write(text)
    out = os.path.join(tmp, name + ".so")
    cmd = [cxx] + flags + [src, "-shared", "-o", out]
    if library == "quorl":
        cmd += ["-L" + os.path.join(build_dir, "lib"), "-lquorl_python3"]
    best = None
    for _ in range(RUNS):
        start = cpu_seconds()
        subprocess.run(cmd, check=True, stderr=subprocess.DEVNULL)
        elapsed = cpu_seconds() - start
        best = elapsed if best is None else min(best, elapsed)
    subprocess.run(["strip", "--strip-all", out], check=True)
    lines = subprocess.run([cxx] + flags + ["-E", src], check=True, capture_output=True,
                           text=True).stdout.count("\n")
    return best, os.path.getsize(out), lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    print(f"\nheaders and classes (best of {RUNS} compiles; per class: {CLASSES} classes less none)")
    print(f"{'library':12}{'1-function lines':>18}{'CPU s':>11}{'stripped KiB':>14}"
          f"{'B/class':>10}{'ms/class':>10}")
    with tempfile.TemporaryDirectory() as tmp:
        for library in ("quorl", "pybind11"):
            t, size, lines = build(args.build, library, one_function(library), tmp, library + "_1")
            t0, s0, _ = build(args.build, library, classes(library, 0), tmp, library + "_c0")
            t1, s1, _ = build(args.build, library, classes(library, CLASSES), tmp, library + "_c")
            print(f"{library:12}{lines:18}{t:11.2f}{size / 1024:14.1f}"
                  f"{(s1 - s0) / CLASSES:10.0f}{(t1 - t0) / CLASSES * 1e3:10.1f}")


if __name__ == "__main__":
    main()
