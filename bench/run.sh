#!/usr/bin/env bash
# Builds the benchmark modules (Release) and runs them side by side: bash bench/run.sh [--quick]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
# The report also goes to $build/report.txt, which the documentation's performance page shows:
# a first line saying where and when it ran, then the sections below.
mkdir -p "$build"
exec > >(tee "$build/report.txt")
echo "bash bench/run.sh $*: commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
  "$(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
"$root/scripts/ensure_deps.sh" build-essential cmake python3-dev pybind11-dev python3-pybind11 valgrind libeigen3-dev \
  >/dev/null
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
# What a binding costs: code and compile time per def(), the headers' preprocessed lines and
# code per class beside pybind11 (skipped with --quick), and the import time of a large class
# binding.
echo; echo "== binding cost"
case " $* " in *" --quick "*) ;; *) /usr/bin/python3 "$root/bench/def_cost.py" --build "$build" ;; esac
case " $* " in *" --quick "*) ;; *) /usr/bin/python3 "$root/bench/header_cost.py" --build "$build" ;; esac
/usr/bin/python3 "$root/bench/class_binding.py"
# The array benchmark: sums and results of 10**6 doubles through the buffer protocol.
echo; echo "== arrays: buffer protocol with NumPy"
/usr/bin/python3 "$root/bench/buffers_bench.py"
# Array arguments that may copy: an Eigen Ref and a converted array, beside pybind11.
if [[ -e "$build/bench/modules/arrays_quorl$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')" ]]; then
  echo; echo "== arrays: Eigen Ref and converted arguments"
  /usr/bin/python3 "$root/bench/arrays_bench.py"
fi
# The standard-library conversion benchmark: containers, maps and callbacks.
echo; echo "== standard-library conversions"
/usr/bin/python3 "$root/bench/stl_bench.py"
# Instructions per call: the same C++ core in every module, counted with callgrind; ours beside the
# counts recorded for the leanest peer in bench/call_costs/recorded (skipped with --quick).
case " $* " in
  *" --quick "*) ;;
  *) echo; echo "== instructions per call: ours beside the recorded peer"
     /usr/bin/python3 "$root/bench/peer_call_costs.py" --build "$build" --work "$build/call_costs" \
       --jobs "${QUORL_JOBS:-8}" ;;
esac
# Function paths: the rows' instruction counts against those recorded before parameter kinds and
# argument-error notes, and release_gil() against the two C API calls (skipped with --quick).
case " $* " in
  *" --quick "*) ;;
  *) echo; echo "== function paths: callgrind before and after"
     /usr/bin/python3 "$root/bench/function_paths.py" --build "$build" ;;
esac
