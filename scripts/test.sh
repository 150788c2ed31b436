#!/usr/bin/env bash
# Builds and runs every test: the Debug build, then the whole suite again under ASan and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
jobs=$(nproc)
"$root/scripts/ensure_deps.sh" build-essential cmake python3-dev python3-pytest libgtest-dev \
    python3-numpy pybind11-dev

run_suite() { # name, cmake options...
  local name=$1; shift
  local build="$root/build/$name"
  echo "== $name: configure and build"
  cmake -S "$root" -B "$build" -DPython3_EXECUTABLE=$python "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  echo "== $name: tests"
  ctest --test-dir "$build" -j"$jobs" --output-on-failure
}

run_suite debug -DCMAKE_BUILD_TYPE=Debug
run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_SANITIZE=ON
echo "== all test configurations passed"
