#!/usr/bin/env bash
# Builds the runtime and test modules for Python 2.7 (build/python2, Debug) and runs the unittest
# suite of tests/python2, when a 2.7 interpreter is found; says so and exits with 77 (skipped)
# when none is.
# The interpreter, in this order: $QUORL_PYTHON2 (a python2.7 executable); a prefix made by
# python27.sh (Debian's 2.7 unpacked), named by $QUORL_PYTHON2_PREFIX; pyenv's 2.7; python2.7 on
# PATH. QUORL_JOBS sets the build and test parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUORL_JOBS:-$(nproc)}

python2=${QUORL_PYTHON2:-}
if [ -z "$python2" ] && [ -n "${QUORL_PYTHON2_PREFIX:-}" ]; then
  export LD_LIBRARY_PATH="$QUORL_PYTHON2_PREFIX/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  export PYTHONHOME="$QUORL_PYTHON2_PREFIX/usr"
  python2="$QUORL_PYTHON2_PREFIX/usr/bin/python2.7"
fi
if [ -z "$python2" ]; then
  pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
  for candidate in "$pyenv_root"/versions/2.7*/bin/python2.7; do
    [ -x "$candidate" ] && python2=$candidate
  done
fi
if [ -z "$python2" ]; then
  python2=$(command -v python2.7 || true)
fi
if [ -z "$python2" ] || ! "$python2" -c 'import sys; assert sys.version_info[:2] == (2, 7)' 2>/dev/null; then
  echo "== python2: no Python 2.7 interpreter found (pyenv's, python2.7 on PATH, \$QUORL_PYTHON2 or" \
       "\$QUORL_PYTHON2_PREFIX); the Python 2 configuration is not tested"
  exit 77
fi

build="$root/build/python2"
echo "== python2: configure and build against $python2"
cmake -S "$root" -B "$build" -DPython2_EXECUTABLE="$python2" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$jobs"
echo "== python2: tests"
ctest --test-dir "$build" -j"$jobs" --output-on-failure
