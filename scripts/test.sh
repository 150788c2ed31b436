#!/usr/bin/env bash
# Builds and runs every test: the Debug build; the whole suite again under ASan and UBSan; and once
# more against Debian's debug interpreter, where the reference-drift checks run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
jobs=${QUORL_JOBS:-$(nproc)}
"$root/scripts/ensure_deps.sh" build-essential cmake python3-dev python3-dbg python3-pytest \
    libgtest-dev python3-numpy pybind11-dev

run_suite() { # name, interpreter, cmake options...
  local name=$1 python=$2; shift 2
  local build="$root/build/$name"
  echo "== $name: configure and build"
  cmake -S "$root" -B "$build" -DPython3_EXECUTABLE="$python" "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  echo "== $name: tests"
  ctest --test-dir "$build" -j"$jobs" --output-on-failure
}

run_suite debug "$python" -DCMAKE_BUILD_TYPE=Debug
run_suite sanitize "$python" -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_SANITIZE=ON
run_suite debug-interpreter /usr/bin/python3-dbg -DCMAKE_BUILD_TYPE=Debug -DQUORL_PYTHON_EXAMPLES=OFF
echo "== all test configurations passed"
