#!/usr/bin/env bash
# Builds the runtime, test modules, C++ tests and embedding program for Python 2.7 (build/python2,
# Debug) and runs them (the test files of tests/python that serve 2.7, through
# tests/python/runner/run.py, and the rest), when a 2.7 interpreter is found; says so and exits
# with 77 (skipped) when none is.
# The interpreter, in this order: $QUORL_PYTHON2 (a python2.7 executable); a prefix made by
# python27.sh (Debian's 2.7 unpacked), named by $QUORL_PYTHON2_PREFIX; pyenv's 2.7; python2.7 on
# PATH. QUORL_JOBS sets the build and test parallelism.
# Then, when valgrind is present, the same unittest files and the embedding program run under it:
# no error, nothing definitely or indirectly lost. QUORL_PYTHON2_VALGRIND=0 leaves that pass out.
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
  echo "== python2: skipped: no Python 2.7 interpreter found (pyenv's, python2.7 on PATH," \
       "\$QUORL_PYTHON2 or \$QUORL_PYTHON2_PREFIX), so the Python 2 build is not tested. Get one" \
       "with pyenv (pyenv install 2.7.18), a python2.7 package of your distribution, or Debian's" \
       "python2.7 packages unpacked into a prefix (../shared/tools/python27.sh PREFIX, then" \
       "QUORL_PYTHON2_PREFIX=PREFIX)."
  exit 77
fi

build="$root/build/python2"
echo "== python2: configure and build against $python2"
cmake -S "$root" -B "$build" -DPython2_EXECUTABLE="$python2" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$jobs"
echo "== python2: tests"
ctest --test-dir "$build" -j"$jobs" --output-on-failure

if [ "${QUORL_PYTHON2_VALGRIND:-1}" = 0 ]; then
  echo "== python2: valgrind pass left out (QUORL_PYTHON2_VALGRIND=0)"
  exit 0
fi
if ! command -v valgrind >/dev/null; then
  echo "== python2: valgrind not found; the suite is not run under it"
  exit 0
fi
# The preloaded allocator below replaces the interpreter's only where the interpreter calls it
# through libpython2.7.so (pyenv's does; Debian's python2.7 has the interpreter linked in).
if ! ldd "$python2" | grep -q 'libpython2\.7\.so'; then
  echo "== python2: $python2 is not linked against a shared libpython2.7; the suite is not run" \
       "under valgrind"
  exit 0
fi
# One process per test file of the suite (the ctest list), $jobs at a time, then the embedding
# program over 4 interpreter lifetimes. 2.7 has no PYTHONMALLOC: a preloaded library gives the
# interpreter's objects from malloc instead (tests/valgrind/python2_malloc.cpp), so valgrind sees
# every object's memory and no report of the small-object allocator needs suppressing
# (tests/valgrind/python2.supp holds the interpreter's own leaks across re-initialisation).
echo "== python2: valgrind, the test files and the embedding program"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
valgrind_run() { # log-name command...
  local log="$logs/$1.log"
  shift
  if ! PYTHONDONTWRITEBYTECODE=1 LD_PRELOAD="$malloc_shim${LD_PRELOAD:+ $LD_PRELOAD}" valgrind -q \
      --suppressions="$suppressions" --leak-check=full \
      --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --error-exitcode=99 "$@" >"$log" 2>&1; then
    echo "== python2: under valgrind: $* failed:"
    cat "$log"
    return 1
  fi
}
export -f valgrind_run
malloc_shim="$build/tests/python2/libquorl_python2_malloc.so"
[ -f "$malloc_shim" ] || { echo "== python2: $malloc_shim was not built"; exit 1; }
suppressions="$root/tests/valgrind/python2.supp"
modules="$build/tests/modules"
export logs malloc_shim suppressions root modules
# py_test_<family>: tests/python/test_<family>.py through the runner.
tests=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: py_\(test_[A-Za-z0-9_]*\)$/\1/p')
[ -n "$tests" ] || { echo "== python2: no test file found for the valgrind pass"; exit 1; }
status=0
# The files in $jobs processes (one interpreter start-up under valgrind each), but those that need
# a process of their own, alone.
groups=() alone=() index=0
for test in $tests; do
  if grep -q '^# needs:.*\bown-process\b' "$root/tests/python/$test.py"; then alone+=("$test.py")
  else groups[index % jobs]+=" $test.py"; index=$((index + 1)); fi
done
run_files() { # log-name file...
  local log=$1; shift
  (cd "$root/tests/python" && PYTHONPATH="$modules" \
     valgrind_run "$log" "$python2" "$root/tests/python/runner/run.py" "$@")
}
pids=()
for group in "${!groups[@]}"; do
  # shellcheck disable=SC2086 # the group is a list of file names
  run_files "files_$group" ${groups[$group]} &
  pids+=($!)
done
for file in "${alone[@]}"; do run_files "$file" "$file" || status=1; done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
valgrind_run embed_reinit "$build/tests/python2/quorl_embed_reinit" "$modules" 4 ||
  status=1
[ $status -eq 0 ] && echo "== python2: valgrind found nothing in $(echo $tests | wc -w) files and the embedding program"
exit $status
