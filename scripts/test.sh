#!/usr/bin/env bash
# Checks the formatting of every C++ file, then builds and runs every test, in six configurations:
#   1. Debug, with live-object accounting;
#   2. the Python suite of (1), and the embedding programs that start the interpreter several
#      times, under valgrind;
#   3. the whole suite again under ASan and UBSan;
#   4. the whole suite against Debian's debug interpreter, where the reference-drift checks run;
#   5. a short libFuzzer run of every fuzz target (clang), seeded with tests/fuzz/corpus;
#   6. the Python 2.7 build and its unittest suite, when a 2.7 interpreter is found.
# QUORL_JOBS sets the build and test parallelism; QUORL_FUZZ_SECONDS the time per fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
jobs=${QUORL_JOBS:-$(nproc)}
"$root/scripts/ensure_deps.sh" build-essential cmake valgrind python3-dev python3-dbg python3-pytest \
    python3-hypothesis libgtest-dev python3-numpy pybind11-dev clang libclang-rt-14-dev clang-format

# Every C++ file follows the committed .clang-format.
echo "== format check"
(cd "$root" && git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

run_suite() { # name, interpreter, cmake options...
  local name=$1 python=$2; shift 2
  local build="$root/build/$name"
  echo "== $name: configure and build"
  cmake -S "$root" -B "$build" -DPython3_EXECUTABLE="$python" "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  echo "== $name: tests"
  ctest --test-dir "$build" -j"$jobs" --output-on-failure
}

run_suite debug "$python" -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_LIVE_OBJECTS=ON

# The Python suite under valgrind: no error, nothing definitely or indirectly lost.
echo "== valgrind: Python suite"
(cd "$root/tests/python" &&
  PYTHONPATH="$root/build/debug/tests/modules" PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1 \
  QUORL_HOSTILE_EXAMPLES=15 \
  valgrind -q --suppressions="$root/tests/valgrind/python.supp" --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=99 "$python" -m pytest -q -p no:cacheprovider .)
# An embedding program that runs several interpreter lifetimes, under valgrind: no error, nothing
# definitely or indirectly lost. The interpreter compiles the standard library from source here
# (an empty bytecode cache prefix): reading Debian's shipped .pyc files through the embedded
# libpython makes valgrind report uninitialised values inside the interpreter's own decoding.
echo "== valgrind: embedding program, 4 interpreter lifetimes"
pycache=$(mktemp -d)
PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1 PYTHONPYCACHEPREFIX="$pycache" \
  valgrind -q --suppressions="$root/tests/valgrind/python.supp" --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=99 "$root/build/debug/tests/quorl_embed_reinit" "$root/build/debug/tests/modules" 4
# The isolated interpreter ignores the bytecode cache prefix, so it is left out here.
echo "== valgrind: embedding program, scoped_interpreter and exception formatting"
PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1 PYTHONPYCACHEPREFIX="$pycache" \
  valgrind -q --suppressions="$root/tests/valgrind/python.supp" --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=99 "$root/build/debug/tests/quorl_embed_interpreter" "$root/build/debug/tests/modules" \
    --standard-only
rm -rf "$pycache"
run_suite sanitize "$python" -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_SANITIZE=ON
run_suite debug-interpreter /usr/bin/python3-dbg -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_EXAMPLES=OFF
fuzz_seconds=${QUORL_FUZZ_SECONDS:-20}
echo "== fuzz: configure and build (clang)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DPython3_EXECUTABLE="$python" \
    -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_FUZZ=ON -DQUORL_PYTHON_SANITIZE=ON \
    -DQUORL_PYTHON_EXAMPLES=OFF >/dev/null
cmake --build "$root/build/fuzz" -j"$jobs"
for target in "$root"/build/fuzz/tests/fuzz/fuzz_*; do
  name=$(basename "$target"); corpus="$root/tests/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  echo "== fuzz: $name for ${fuzz_seconds}s"
  # Leaks are the drift checks' and valgrind's business; the interpreter stays up while fuzzing.
  status=0
  ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc "$target" -max_total_time="$fuzz_seconds" \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work.crash-" "$work" "$corpus" \
      >"$work.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$work.log" || true
  [ "$status" -eq 0 ] || tail -n 60 "$work.log"
  rm -rf "$work" "$work.log"
  [ "$status" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
"$root/scripts/test_python2.sh"
echo "== all test configurations passed"
