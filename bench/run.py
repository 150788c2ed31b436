"""Times the benchmark modules side by side in one process, counts instructions per call with
callgrind, and measures compile time and stripped size of each module.

Run through bench/run.sh, which builds the modules first. Ratios are to the hand-written
METH_FASTCALL module; the targets for this library are checked against pybind11 and the tp_call
floor of the same run."""
import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import timeit

ROWS = [
    ("f0()", "f0()"),
    ("add(1, 2)", "add(1, 2)"),
    ("scale(1.5)", "scale(1.5)"),
    ("kw(1, c=5)", "kw(1, c=5)"),
    ("concat('hello')", "concat('hello')"),
    ("5th of 5 overloads, int", "over(1)"),
]
MODULES = [
    ("quorl", "bench_quorl"),
    ("pybind11", "bench_pybind"),
    ("fastcall", "bench_capi_fastcall"),
    ("varargs", "bench_capi_varargs"),
    ("tp_call", "bench_tpcall"),
]
NAMES = ["f0", "add", "scale", "kw", "concat", "over"]
REFERENCE = "fastcall"
TARGETS = (("pybind11", 0.5), ("tp_call", 1.3))
COMPILE_RUNS = 3
# The compile-time limit, and pybind11's compile time on the machine where it was set.
COMPILE_LIMIT = 1.0
PYBIND11_REFERENCE = 5.1


def namespace(module):
    return {name: getattr(module, name) for name in NAMES}


def check_results(modules):
    expected = None
    for label, module in modules.items():
        ns = namespace(module)
        got = [eval(stmt, ns) for _, stmt in ROWS]
        if expected is None:
            expected = got
        elif got != expected:
            raise SystemExit(f"{label} computes {got}, expected {expected}")


def time_rows(modules, number, repeat):
    """Net ns per call: the best of `repeat` runs, the empty loop subtracted; modules interleaved."""
    best = {}
    empty = min(timeit.Timer("pass").repeat(repeat=repeat, number=number)) / number
    for _ in range(repeat):
        for _, stmt in ROWS:
            for label, module in modules.items():
                t = timeit.Timer(stmt, globals=namespace(module)).timeit(number) / number
                key = (label, stmt)
                best[key] = min(best.get(key, t), t)
    return {key: max(value - empty, 0.0) * 1e9 for key, value in best.items()}


CALLGRIND_SCRIPT = """
import sys
sys.path.insert(0, {path!r})
import {module} as m
ns = {{name: getattr(m, name) for name in {names!r}}}
exec("def run():\\n    for _ in range({n}):\\n        {stmt}\\n", ns)
ns["run"]()
"""


def callgrind_instructions(path, module, stmt, n):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        script = CALLGRIND_SCRIPT.format(path=path, module=module, names=NAMES, n=n, stmt=stmt)
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, "-c", script],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env={**os.environ, "PYTHONHASHSEED": "0"})
        with open(out) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    return int(line.split()[1])
    raise RuntimeError("no instruction total in the callgrind output")


def instruction_counts(path, n, jobs):
    """Instructions per call, net of the loop: (I(n calls) - I(no loop)) / n - loop cost per pass."""
    work = {("empty", "pass", n): ("bench_tpcall", "pass", n), ("empty", "pass", 0): ("bench_tpcall", "pass", 0)}
    for label, module in MODULES:
        work[(label, None, 0)] = (module, "pass", 0)
        for _, stmt in ROWS:
            work[(label, stmt, n)] = (module, stmt, n)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {key: pool.submit(callgrind_instructions, path, *args) for key, args in work.items()}
        totals = {key: f.result() for key, f in futures.items()}
    loop = (totals[("empty", "pass", n)] - totals[("empty", "pass", 0)]) / n
    counts = {}
    for label, _ in MODULES:
        base = totals[(label, None, 0)]
        for _, stmt in ROWS:
            counts[(label, stmt)] = (totals[(label, stmt, n)] - base) / n - loop
    return counts


def compile_instructions(cmd, cwd):
    """Instructions (user space, compiler processes included) of one compile and link, when perf
    can count them here; a figure that does not change from run to run."""
    if not shutil.which("perf"):
        return None
    run = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u", "--"] + cmd, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in run.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None


def compile_and_size(build):
    """Seconds to compile and link each module in one compiler call, and its stripped size."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {os.path.basename(c["file"]): c for c in json.load(f)}
    lib = os.path.join(build, "lib")
    modules_dir = os.path.join(build, "bench", "modules")
    results = {}
    for label, module in MODULES:
        entry = commands[module + ".cpp"]
        args = shlex.split(entry["command"])
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, module + ".so")
            cmd = []
            skip = False
            for a in args:
                if skip:
                    skip = False
                    continue
                if a == "-o":
                    skip = True
                    continue
                if a == "-c":
                    continue
                cmd.append(a)
            cmd += ["-shared", "-o", out]
            if label == "quorl":
                cmd += ["-L" + lib, "-lquorl_python3"]
            # Wall time is noisy on shared machines: the best of a few runs.
            seconds = None
            for _ in range(COMPILE_RUNS):
                start = time.perf_counter()
                subprocess.run(cmd, check=True, cwd=entry["directory"])
                elapsed = time.perf_counter() - start
                seconds = elapsed if seconds is None else min(seconds, elapsed)
            instructions = compile_instructions(cmd, entry["directory"])
        built = [f for f in os.listdir(modules_dir) if f.startswith(module + ".")][0]
        with tempfile.TemporaryDirectory() as tmp:
            stripped = os.path.join(tmp, built)
            shutil.copy(os.path.join(modules_dir, built), stripped)
            subprocess.run(["strip", "--strip-all", stripped], check=True)
            size = os.path.getsize(stripped)
        results[label] = (seconds, size, instructions)
    runtime = os.path.join(lib, "libquorl_python3.so")
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "libquorl_python3.so")
        shutil.copy(runtime, stripped)
        subprocess.run(["strip", "--strip-all", stripped], check=True)
        results["runtime"] = (None, os.path.getsize(stripped), None)
    return results


def print_table(title, values, fmt):
    labels = [label for label, _ in MODULES]
    print(f"\n{title}")
    print(f"{'call':26}" + "".join(f"{label:>18}" for label in labels))
    for row, stmt in ROWS:
        ref = values[(REFERENCE, stmt)]
        cells = []
        for label in labels:
            v = values[(label, stmt)]
            cells.append(f"{fmt(v)} ({v / ref:4.2f}x)" if ref > 0 else fmt(v))
        print(f"{row:26}" + "".join(f"{c:>18}" for c in cells))


def check_targets(title, values):
    ok = True
    for row, stmt in ROWS:
        ours = values[("quorl", stmt)]
        for peer, limit in TARGETS:
            ratio = ours / values[(peer, stmt)]
            status = "ok" if ratio <= limit else "MISSED"
            ok &= ratio <= limit
            print(f"  {title:12} {row:26} quorl/{peer:9} {ratio:5.2f} (target <= {limit}) {status}")
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--quick", action="store_true", help="skip callgrind and the compile timing")
    parser.add_argument("--number", type=int, default=200000)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--calls", type=int, default=20000, help="calls per callgrind run")
    args = parser.parse_args()

    path = os.path.join(args.build, "bench", "modules")
    sys.path.insert(0, path)
    modules = {label: __import__(module) for label, module in MODULES}
    check_results(modules)

    times = time_rows(modules, args.number, args.repeat)
    print_table("ns per call, net of the loop (ratio to METH_FASTCALL)", times, lambda v: f"{v:6.1f}")
    print("\nTargets, time:")
    ok = check_targets("time", times)
    if not args.quick:
        counts = instruction_counts(path, args.calls, int(os.environ.get("QUORL_JOBS", "8")))
        print_table("callgrind instructions per call, net of the loop (ratio to METH_FASTCALL)", counts,
                    lambda v: f"{v:6.0f}")
        print("\nTargets, instructions:")
        ok &= check_targets("instructions", counts)
        sizes = compile_and_size(args.build)
        print(f"\nmodule            compile+link s (best of {COMPILE_RUNS})   G instructions   stripped KiB")
        for label, (seconds, size, instructions) in sizes.items():
            s = f"{seconds:14.2f}" if seconds is not None else f"{'(runtime)':>14}"
            n = f"{instructions / 1e9:14.2f}" if instructions else f"{'':>14}"
            print(f"{label:16} {s}             {n}   {size / 1024:12.1f}")
        seconds, size, _ = sizes["quorl"]
        pybind_seconds = sizes["pybind11"][0]
        scaled = COMPILE_LIMIT * pybind_seconds / PYBIND11_REFERENCE
        print(f"\nTargets, build: quorl compile {seconds:.2f} s (<= {COMPILE_LIMIT}) "
              f"{'ok' if seconds <= COMPILE_LIMIT else 'MISSED'}; the hand-written METH_FASTCALL module "
              f"takes {sizes['fastcall'][0]:.2f} s here")
        print(f"  scaled: pybind11 takes {pybind_seconds:.2f} s here against {PYBIND11_REFERENCE} s where the "
              f"limit was set, so the same share allows {scaled:.2f} s: quorl {seconds / pybind_seconds:.3f} of "
              f"pybind11 (<= {COMPILE_LIMIT / PYBIND11_REFERENCE:.3f}) {'ok' if seconds <= scaled else 'MISSED'}")
        print(f"  stripped {size / 1024:.1f} KiB (<= 40) {'ok' if size <= 40 * 1024 else 'MISSED'}")
        ok &= seconds <= scaled and size <= 40 * 1024
    print("\nall targets met" if ok else "\nsome targets missed")


if __name__ == "__main__":
    main()
