#!/usr/bin/python3
"""Clean-build each benchmark module (one TU, -O2), time it, record stripped .so sizes.

usage: build.py [--repeat N] [--only NAME,...]
       build.py --add NAME=SOURCE [--add ...] [--flags "FLAGS"]   (time further modules only)
Writes build/<module><EXT_SUFFIX> and results/build.json (merged when a subset is built).
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import sysconfig
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "build")
RESULTS = os.path.join(HERE, "results")
EXT = sysconfig.get_config_var("EXT_SUFFIX")
CXX = os.environ.get("CXX", "g++")
FLAGS = ["-O2", "-DNDEBUG", "-std=c++17", "-fPIC", "-fvisibility=hidden",
         "-I" + sysconfig.get_paths()["include"], "-I" + HERE]


def pybind11_include():
    import pybind11  # Debian's python3-pybind11
    return pybind11.get_include()


# module name -> (source, extra compile flags as a function, pre-step or None)
VARIANTS = {
    "bm_capi_fast": ("bm_capi_fast.cpp", lambda: [], None),
    "bm_capi_tpcall": ("bm_capi_tpcall.cpp", lambda: [], None),
    "bm_capi_classic": ("bm_capi_classic.cpp", lambda: [], None),
    "bm_pybind11": ("bm_pybind11.cpp", lambda: ["-I" + pybind11_include()], None),
    "bm_cython": (os.path.join("build", "bm_cython.cpp"), lambda: [],
                  ["cython3", "--cplus", "-3", "-o", os.path.join(BUILD, "bm_cython.cpp"),
                   os.path.join(HERE, "bm_cython.pyx")]),
}


def run(cmd):
    subprocess.run(cmd, check=True, cwd=HERE)


def timed(cmd):
    t0 = time.perf_counter()
    run(cmd)
    return time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--repeat", type=int, default=3, help="clean builds per module (min is kept)")
    ap.add_argument("--only", default="", help="comma-separated subset of modules")
    ap.add_argument("--add", action="append", default=[], metavar="NAME=SOURCE",
                    help="build only these further modules (e.g. one made with another library)")
    ap.add_argument("--flags", default="", help="extra compile/link flags for --add modules")
    args = ap.parse_args()
    names = [n for n in VARIANTS if not args.only or n in args.only.split(",")]
    if args.add:
        names = []
        for addition in args.add:
            name, src = addition.split("=", 1)
            VARIANTS[name] = (os.path.abspath(src), lambda: shlex.split(args.flags), None)
            names.append(name)

    os.makedirs(BUILD, exist_ok=True)
    os.makedirs(RESULTS, exist_ok=True)
    core = os.path.join(BUILD, "core.o")
    run([CXX, *FLAGS, "-c", os.path.join(HERE, "core.cpp"), "-o", core])

    out = {"cxx": subprocess.run([CXX, "--version"], capture_output=True, text=True).stdout.splitlines()[0],
           "flags": " ".join(FLAGS), "modules": {}}
    for name in names:
        src, extra, pre = VARIANTS[name]
        so = os.path.join(BUILD, name + EXT)
        pre_times, cxx_times = [], []
        for _ in range(args.repeat):
            for stale in (so, os.path.join(BUILD, "bm_cython.cpp") if pre else None):
                if stale and os.path.exists(stale):
                    os.remove(stale)
            if pre:
                pre_times.append(timed(pre))
            cxx_times.append(timed([CXX, *FLAGS, "-shared", os.path.join(HERE, src), core, *extra(), "-o", so]))
        stripped = os.path.join(BUILD, name + ".stripped.so")
        shutil.copyfile(so, stripped)
        run(["strip", "--strip-unneeded", stripped])
        rec = {"compile_s": round(min(cxx_times), 3), "compile_all_s": [round(t, 3) for t in cxx_times],
               "so_bytes": os.path.getsize(so), "stripped_bytes": os.path.getsize(stripped)}
        if pre:
            rec["cython_s"] = round(min(pre_times), 3)
        out["modules"][name] = rec
        print(f"{name:18s} compile {rec['compile_s']:7.2f} s"
              + (f" (+ cython {rec['cython_s']:.2f} s)" if pre else "")
              + f"   stripped .so {rec['stripped_bytes'] / 1024:8.1f} KiB", flush=True)

    path = os.path.join(RESULTS, "build.json")
    if os.path.exists(path) and (args.only or args.add):
        with open(path) as f:
            old = json.load(f)
        old["modules"].update(out["modules"])
        out["modules"] = old["modules"]
    with open(path, "w") as f:
        json.dump(out, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
