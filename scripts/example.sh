#!/usr/bin/env bash
# Builds the example module and runs it with Debian's python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
"$root/scripts/ensure_deps.sh" build-essential cmake python3-dev
build="$root/build/example"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=$python \
      -DQUORL_PYTHON_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target geometry
PYTHONPATH="$build/examples" "$python" "$root/examples/run_example.py"
