#!/usr/bin/env bash
# Builds the benchmark modules (Release) and runs them side by side: bash bench/run.sh [--quick]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
"$root/scripts/ensure_deps.sh" build-essential cmake python3-dev pybind11-dev valgrind >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=/usr/bin/python3 \
  -DQUORL_PYTHON_BENCH=ON -DQUORL_PYTHON_TESTS=OFF -DQUORL_PYTHON_EXAMPLES=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$build" -j"${QUORL_JOBS:-8}" >/dev/null
/usr/bin/python3 "$root/bench/run.py" --build "$build" "$@"
# The class benchmark: timing, then instructions per operation (skipped with --quick).
echo; echo "== classes: Point/Derived"
export PYTHONPATH="$build/bench/modules"
/usr/bin/python3 "$root/bench/classes_bench.py"
case " $* " in *" --quick "*) ;; *) /usr/bin/python3 "$root/bench/classes_bench.py" --callgrind ;; esac
# The call-support benchmark: overrides called from C++, iteration both ways.
echo; echo "== call support: overrides and iteration"
/usr/bin/python3 "$root/bench/callsupport_bench.py"
# The array benchmark: sums and results of 10**6 doubles through the buffer protocol.
echo; echo "== arrays: buffer protocol with NumPy"
/usr/bin/python3 "$root/bench/buffers_bench.py"
# The standard-library conversion benchmark: containers, maps and callbacks.
echo; echo "== standard-library conversions"
/usr/bin/python3 "$root/bench/stl_bench.py"
