"""Instructions per call of this library's bindings, beside the recorded counts of a leaner peer.

The benchmark (bench/call_costs: the same C++ core linked into every module, the modules, and the
peer's recorded callgrind counts under recorded/) is copied to a scratch folder, our binding of it
(bm_ours.cpp) and our scaling module (bench/dispatch_scaling.cpp) are built against the runtime of
--build, and every row is counted with callgrind: (Ir(N loops) - Ir(0 loops)) / N, less an empty
loop iteration. Counts are deterministic for the same binaries and interpreter, so the recorded
columns are comparable with this run's on this machine image.

usage: peer_call_costs.py --build BUILD --work DIR [--calls N] [--jobs J]
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import timeit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PY = "/usr/bin/python3"  # the recorded counts were taken with Debian's interpreter
BENCHMARK = os.path.join(ROOT, "bench", "call_costs")

# The benchmark's rows with their targets: at most the peer's recorded count; construction also
# within 1.3x of the hand-written METH_FASTCALL module.
CONSTRUCTION_LIMIT = 1.3

SCALING = (
    [(f"ov{n}(7): int is the last of {n}", f"f = m.ov{n}", "f(7)") for n in (1, 5, 20, 50)]
    + [("kw1(a=1)", "f = m.kw1", "f(a=1)"),
       ("kw4(a..d by keyword)", "f = m.kw4", "f(a=1, b=2, c=3, d=4)"),
       ("kw8(a..h by keyword)", "f = m.kw8", "f(a=1, b=2, c=3, d=4, e=5, f=6, g=7, h=8)")]
    + [(f"o.base_method(), o at depth {d}", f"o = m.level{d}()", "o.base_method()")
       for d in (0, 1, 4, 8)]
    + [(f"take(o: base&), o at depth {d}", f"f = m.take; o = m.level{d}()", "f(o)")
       for d in (0, 1, 4, 8)])
SLOPES = [("per rejected overload", "ov1(7): int is the last of 1", "ov50(7): int is the last of 50", 49),
          ("per keyword", "kw1(a=1)", "kw8(a..h by keyword)", 7),
          ("per inheritance level, method", "o.base_method(), o at depth 0",
           "o.base_method(), o at depth 8", 8),
          ("per inheritance level, argument", "take(o: base&), o at depth 0",
           "take(o: base&), o at depth 8", 8)]


def inner(argv):
    """peer_call_costs.py --inner DIR MODULE SETUP STMT N: one loop, run under callgrind."""
    directory, module, setup, stmt, n = argv[0], argv[1], argv[2], argv[3], int(argv[4])
    sys.path.insert(0, directory)
    g = {"m": __import__(module)} if module != "-" else {}
    timeit.Timer(stmt, setup, globals=g).timeit(n)


def callgrind(directory, module, setup, stmt, n):
    cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", PY,
           os.path.abspath(__file__), "--inner", directory, module, setup, stmt, str(n)]
    run = subprocess.run(cmd, capture_output=True, text=True, env=dict(os.environ, PYTHONHASHSEED="0"))
    found = re.search(r"Collected\s*:\s*(\d+)", run.stderr)
    if run.returncode or not found:
        raise SystemExit(f"callgrind failed for {module}: {stmt}\n{run.stderr[-2000:]}")
    return int(found.group(1))


def scaling_counts(directory, n, jobs):
    work = {("-", "pass", ""): None}
    work.update({(label, stmt, setup): None for label, setup, stmt in SCALING})
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {}
        for key in work:
            module = "-" if key[0] == "-" else "sc_ours"
            for count in (0, n):
                futures[key, count] = pool.submit(callgrind, directory, module, key[2], key[1], count)
        totals = {k: f.result() for k, f in futures.items()}
    per = {key: (totals[key, n] - totals[key, 0]) / n for key in work}
    loop = per[("-", "pass", "")]
    return {label: per[(label, stmt, setup)] - loop for label, setup, stmt in SCALING}


def recorded_scaling(benchmark):
    """{row: {column: count}} from the recorded scaling table."""
    rows, columns = {}, None
    with open(os.path.join(benchmark, "recorded", "peer_scaling_icount.md")) as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not line.startswith("|") or cells[0].startswith("---"):
                continue
            if cells[0] == "benchmark":
                columns = cells[1:]
                continue
            rows[cells[0]] = {c: float(v) for c, v in zip(columns, cells[1:])}
    return rows


def build(benchmark, work, build_dir):
    """Copies the benchmark into `work` and builds our two modules there; returns the copy's path."""
    copy = os.path.join(work, "call_costs")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(benchmark, copy, ignore=shutil.ignore_patterns("build", "__pycache__"))
    lib = os.path.join(build_dir, "lib")
    subprocess.run([PY, "build.py", "--only", "bm_capi_fast", "--repeat", "1"], cwd=copy, check=True)
    flags = f"-I{ROOT}/include -L{lib} -lquorl_python3 -Wl,-rpath,{lib}"
    subprocess.run([PY, "build.py", "--add", "bm_ours=bm_ours.cpp",
                    "--add", f"sc_ours={ROOT}/bench/dispatch_scaling.cpp", "--flags", flags],
                   cwd=copy, check=True)
    return copy


def main():
    if sys.argv[1:2] == ["--inner"]:
        return inner(sys.argv[2:])
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="a Release build of this library")
    ap.add_argument("--work", required=True, help="a scratch folder")
    ap.add_argument("--calls", type=int, default=100000)
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("QUORL_JOBS", "8")))
    args = ap.parse_args()

    copy = build(BENCHMARK, os.path.abspath(args.work), os.path.abspath(args.build))
    out = os.path.join(copy, "results", "ours.json")
    subprocess.run([PY, "icount.py", "-p", "build", "--only", "all", "-n", str(args.calls),
                    "-j", str(args.jobs), "--json", out, "bm_ours", "bm_capi_fast"],
                   cwd=copy, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        ours = json.load(f)["results"]
    with open(os.path.join(copy, "recorded", "peer_icount.json")) as f:
        recorded = json.load(f)["results"]
    sys.path.insert(0, copy)
    import bench  # the benchmark's row table

    ok = True
    print("callgrind instructions per call, net of the loop: this run beside the recorded peer")
    print(f"{'row':30}{'ours':>8}{'peer':>8}{'ours/peer':>11}{'fastcall':>10}{'ours/fc':>9}  target")
    for key, label, *_ in bench.BENCHES:
        mine = ours[f"bm_ours/{key}"]["net_ir"]
        fast = ours[f"bm_capi_fast/{key}"]["net_ir"]
        peer = recorded[f"bm_nanobind/{key}"]["net_ir"]
        met = mine <= peer and (key != "new" or mine <= CONSTRUCTION_LIMIT * fast)
        ok &= met
        note = f"<= peer{' and <= 1.3x fastcall' if key == 'new' else ''}: {'ok' if met else 'MISSED'}"
        print(f"{label[:30]:30}{mine:8.0f}{peer:8.0f}{mine / peer:11.2f}{fast:10.0f}{mine / fast:9.2f}  {note}")

    scaling = scaling_counts(os.path.join(copy, "build"), args.calls, args.jobs)
    reference = recorded_scaling(copy)
    print("\nscaling rows: this run beside the recorded peer")
    print(f"{'row':34}{'ours':>8}{'peer':>8}{'ours/peer':>11}")
    for label, _, _ in SCALING:
        peer = reference.get(label, {}).get("sc_nanobind")
        mine = scaling[label]
        print(f"{label:34}{mine:8.0f}{peer:8.0f}{mine / peer:11.2f}" if peer else f"{label:34}{mine:8.0f}")
    print("\nslopes (instructions per step)")
    for name, first, last, steps in SLOPES:
        mine = (scaling[last] - scaling[first]) / steps
        peer = (reference[last]["sc_nanobind"] - reference[first]["sc_nanobind"]) / steps
        met = mine <= peer
        ok &= met
        print(f"  {name:34}{mine:8.1f}  peer {peer:8.1f}  {'ok' if met else 'MISSED'}")
    print("\ninstructions per call: all targets met" if ok else "\ninstructions per call: some targets missed")


if __name__ == "__main__":
    sys.exit(main())
