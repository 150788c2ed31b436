"""Callgrind instructions per call of the benchmark rows against the counts recorded before
parameter kinds, signatures and argument-error notes were added (the success path must not get
slower), and the cost of release_gil() against the two C API calls it needs.

Run through bench/run.sh (or: python3 bench/function_paths.py --build build/bench)."""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

ROWS = ["f0()", "add(1, 2)", "scale(1.5)", "kw(1, c=5)", "concat('hello')", "over(1)"]
# Instructions per call, net of the loop, measured with this script on the tree before those
# features (same machine, same interpreter, 20000 calls).
BEFORE = {
    "f0()": 237.9,
    "add(1, 2)": 445.6,
    "scale(1.5)": 340.2,
    "kw(1, c=5)": 900.1,
    "concat('hello')": 685.5,
    "over(1)": 567.3,
}
GIL_ROWS = ["add(1, 2)", "add_unlocked(1, 2)", "add_manual(1, 2)"]

SCRIPT = """
import sys
sys.path.insert(0, {path!r})
import {module} as m
ns = dict(vars(m))
exec("def run():\\n    for _ in range({n}):\\n        {stmt}\\n", ns)
ns["run"]()
"""


def instructions(path, module, stmt, n):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable,
                        "-c", SCRIPT.format(path=path, module=module, n=n, stmt=stmt)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env={**os.environ, "PYTHONHASHSEED": "0"})
        with open(out) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    raise RuntimeError("no instruction total in the callgrind output")


def per_call(path, module, statements, n, jobs):
    """(I(n calls) - I(n passes)) / n for each statement."""
    work = {("pass", n): "pass"}
    work.update({(stmt, n): stmt for stmt in statements})
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {key: pool.submit(instructions, path, module, stmt, key[1])
                   for key, stmt in work.items()}
        totals = {key: f.result() for key, f in futures.items()}
    loop = totals[("pass", n)]
    return {stmt: (totals[(stmt, n)] - loop) / n for stmt in statements}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--calls", type=int, default=20000)
    args = parser.parse_args()
    path = os.path.join(args.build, "bench", "modules")
    jobs = int(os.environ.get("QUORL_JOBS", "8"))
    after = per_call(path, "bench_quorl", ROWS, args.calls, jobs)
    print("callgrind instructions per call, net of the loop: before -> after")
    ok = True
    for stmt in ROWS:
        before = BEFORE[stmt]
        if before is None:
            print(f"  {stmt:18} {'':>8}    {after[stmt]:8.0f}")
            continue
        # Counts move by an instruction or two between builds of the same code.
        fine = after[stmt] <= before + 2
        ok &= fine
        print(f"  {stmt:18} {before:8.0f} -> {after[stmt]:8.0f}  {'ok' if fine else 'SLOWER'}")
    gil = per_call(path, "bench_gil", GIL_ROWS, args.calls, jobs)
    plain, unlocked, manual = (gil[s] for s in GIL_ROWS)
    fine = unlocked - plain <= manual - plain + 2
    ok &= fine
    print(f"release_gil(): add {plain:.0f}, with release_gil() {unlocked:.0f} (+{unlocked - plain:.0f}); "
          f"the two C API calls by hand {manual:.0f} (+{manual - plain:.0f}) {'ok' if fine else 'MISSED'}")
    print("function path targets met" if ok else "function path targets missed")


if __name__ == "__main__":
    main()
