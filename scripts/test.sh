#!/usr/bin/env bash
# The whole test command. Runs these configurations in order (or only those named:
# `bash scripts/test.sh sanitize fuzz`), and ends with a table: configuration, passed/failed, minutes.
#   format             every C++ file follows the committed .clang-format
#   debug              Debug with live-object accounting (preset debug)
#   valgrind           the Python suite of debug, and the embedding programs that start the
#                      interpreter several times, under valgrind
#   sanitize           the whole suite under ASan and UBSan (preset sanitize); a failed test runs
#                      up to three times more, since LeakSanitizer's tracer now and then crashes
#                      at process exit ("Tracer caught signal 11", no frame of ours)
#   debug-interpreter  the whole suite against Debian's debug interpreter, where the
#                      reference-drift checks run (preset debug-interpreter)
#   fuzz               a short libFuzzer run of every fuzz target, clang (preset fuzz)
#   release            Release with warnings as errors, what users build (preset release); the
#                      versions configuration reports it as the row of Debian's python3
#   consumers          projects that consume the library: find_package against an installed prefix
#                      holding several Pythons' runtimes, add_subdirectory, pkg-config, the pytest
#                      plugin, and bad input (tests/consumers/run.sh)
#   wheel              the wheel examples (setuptools, and meson-python through pkg-config) built
#                      with pip, installed into a venv, imported (tests/consumers/wheel.sh)
#   versions           a Release build and suite per Python version found (scripts/test_versions.sh,
#                      when present); skipped, saying how to get interpreters, when it finds none
#                      beyond the release configuration's
#   python2            the Python 2.7 build, the test files that serve 2.7, C++ tests and embedding
#                      program, then the suite and the embedding program under valgrind
#                      (scripts/test_python2.sh), when a 2.7 interpreter is found
#   docs               the documentation site (scripts/docs.sh --check): its samples compiled and
#                      their sessions run, the site built with warnings as errors, its links
#                      checked, two pages rendered by headless Chromium and checked for style,
#                      the meson-python wheel of the getting-started page built and imported,
#                      the debugging page's drift test run on the debug interpreter
# Every preset configuration is also `cmake --workflow --preset NAME`. Skipped tests are listed with
# their reasons after each configuration. QUORL_JOBS sets the build and test parallelism (default:
# all cores); QUORL_FUZZ_SECONDS the time per fuzz target (default 20).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
jobs=${QUORL_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
# pytest lists the reason of every skipped test; the summaries below collect them.
export PYTEST_ADDOPTS="${PYTEST_ADDOPTS:-} -rs"

all=(format debug valgrind sanitize debug-interpreter fuzz release consumers wheel versions python2 docs)
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${all[@]}")
for name in "${selected[@]}"; do
  [[ " ${all[*]} " == *" $name "* ]] || { echo "unknown configuration '$name'; known: ${all[*]}" >&2; exit 2; }
done

"$root/scripts/ensure_deps.sh" build-essential cmake valgrind python3-dev python3-dbg python3-pytest \
    python3-hypothesis libgtest-dev python3-numpy pybind11-dev clang libclang-rt-14-dev clang-format \
    pkg-config python3-pip python3-venv python3-setuptools python3-wheel mypy python3-exceptiongroup \
    python3-tomli python3-sphinx python3-myst-parser furo graphviz chromium python3-pil meson ninja-build \
    python3-mesonpy libeigen3-dev python3-scipy || exit 1

# Skipped tests of a ctest run: ctest's own (not run, disabled) and pytest's, with their reasons.
explain_skips() { # name junit-file
  "$python" - "$1" "$2" <<'PY'
import collections, re, sys, xml.etree.ElementTree as ET
name, path = sys.argv[1:]
counts, where = collections.Counter(), collections.defaultdict(list)
for case in ET.parse(path).getroot().iter("testcase"):
    test = case.get("name")
    if case.get("status") in ("notrun", "disabled"):
        skipped = case.find("skipped")
        why = skipped.get("message") if skipped is not None and skipped.get("message") else case.get("status")
        counts[f"not run by ctest: {why}"] += 1
        where[f"not run by ctest: {why}"].append(test)
    for count, why in re.findall(r"^SKIPPED \[(\d+)\] [^:\n]+(?::\d+)?: (.*)$", case.findtext("system-out") or "", re.M):
        counts[why] += int(count)
        where[why].append(test)
if counts:
    print(f"== {name}: skipped tests")
    for why, count in sorted(counts.items()):
        print(f"   {count:4d} skipped: {why}\n        in {', '.join(sorted(set(where[why])))}")
else:
    print(f"== {name}: no test skipped")
PY
}

preset() { # name: configure, build and test one preset (what `cmake --workflow --preset NAME` does)
  local name=$1 build="$root/build/$1"
  echo "== $name: configure and build"
  (cd "$root" && cmake --preset "$name" >/dev/null && cmake --build --preset "$name") || return 1
  echo "== $name: tests"
  local status=0
  (cd "$root" && ctest --preset "$name" --output-junit "$build/junit.xml" \
      --test-output-size-passed 200000) || status=$?
  [ -f "$build/junit.xml" ] && explain_skips "$name" "$build/junit.xml"
  return $status
}

run_format() {
  (cd "$root" && git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
}

run_valgrind() {
  # The debug build, without running its tests again.
  (cd "$root" && cmake --preset debug >/dev/null && cmake --build --preset debug) || return 1
  # The Python suite under valgrind: no error, nothing definitely or indirectly lost. Files that
  # decide state for their whole process (marked "# needs: own-process", such as the array module
  # results use) run in processes of their own.
  echo "== valgrind: Python suite"
  local own_process file
  mapfile -t own_process < <(cd "$root/tests/python" && grep -l '^# needs:.*\bown-process\b' test_*.py)
  local ignored=("${own_process[@]/#/--ignore=}")
  for file in . "${own_process[@]}"; do
    (cd "$root/tests/python" &&
      PYTHONPATH="$root/build/debug/tests/modules" PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1 \
      QUORL_HOSTILE_EXAMPLES=15 \
      valgrind -q --suppressions="$root/tests/valgrind/python.supp" --leak-check=full \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
        --error-exitcode=99 "$python" -m pytest -q -p no:cacheprovider \
        $([ "$file" = . ] && echo "${ignored[@]}") "$file") || return 1
  done
  # An embedding program that runs several interpreter lifetimes, under valgrind: no error, nothing
  # definitely or indirectly lost. The interpreter compiles the standard library from source here
  # (an empty bytecode cache prefix): reading Debian's shipped .pyc files through the embedded
  # libpython makes valgrind report uninitialised values inside the interpreter's own decoding.
  echo "== valgrind: embedding program, 4 interpreter lifetimes"
  local pycache status=0
  pycache=$(mktemp -d)
  PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1 PYTHONPYCACHEPREFIX="$pycache" \
    valgrind -q --suppressions="$root/tests/valgrind/python.supp" --leak-check=full \
      --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --error-exitcode=99 "$root/build/debug/tests/quorl_embed_reinit" "$root/build/debug/tests/modules" 4 ||
    status=$?
  # The isolated interpreter ignores the bytecode cache prefix, so it is left out here.
  echo "== valgrind: embedding program, scoped_interpreter and exception formatting"
  PYTHONMALLOC=malloc PYTHONDONTWRITEBYTECODE=1 PYTHONPYCACHEPREFIX="$pycache" \
    valgrind -q --suppressions="$root/tests/valgrind/python.supp" --leak-check=full \
      --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --error-exitcode=99 "$root/build/debug/tests/quorl_embed_interpreter" \
      "$root/build/debug/tests/modules" --standard-only || status=$?
  rm -rf "$pycache"
  return $status
}

run_versions() {
  if [ ! -x "$root/scripts/test_versions.sh" ]; then
    echo "== versions: skipped: scripts/test_versions.sh is not in this tree"
    skipped=1
    return 0
  fi
  local status=0
  "$root/scripts/test_versions.sh" || status=$?
  # 77: no interpreter beyond the release configuration's was found; the script said so.
  if [ $status -eq 77 ]; then skipped=1; return 0; fi
  return $status
}

run_python2() {
  local status=0
  "$root/scripts/test_python2.sh" || status=$?
  # 77: no 2.7 interpreter was found; the script said so.
  if [ $status -eq 77 ]; then skipped=1; return 0; fi
  return $status
}

run() { # name
  case $1 in
    format) run_format ;;
    valgrind) run_valgrind ;;
    consumers) bash "$root/tests/consumers/run.sh" "$root/build/consumers" "$jobs" ;;
    wheel) bash "$root/tests/consumers/wheel.sh" "$root/build/wheel" "$jobs" ;;
    versions) run_versions ;;
    python2) run_python2 ;;
    docs) QUORL_JOBS=$jobs bash "$root/scripts/docs.sh" --check ;;
    release)
      # Debian's interpreter, in Release with warnings as errors: the versions configuration
      # reports this run for it rather than building it again.
      preset release && export QUORL_RELEASE_TESTED=$python ;;
    *) preset "$1" ;;
  esac
}

results=()
failed=0
for name in "${selected[@]}"; do
  echo "==== $name"
  start=$SECONDS
  skipped=0
  if ! run "$name"; then status=failed failed=1
  elif [ $skipped -eq 1 ]; then status=skipped # the configuration said why
  else status=passed; fi
  minutes=$(awk -v s=$((SECONDS - start)) 'BEGIN { printf "%.1f", s / 60 }')
  echo "==== $name: $status in $minutes min"
  results+=("$name $status $minutes")
done

echo
printf '%-20s %-8s %s\n' configuration result minutes
total=0
for line in "${results[@]}"; do
  read -r name status minutes <<<"$line"
  printf '%-20s %-8s %7s\n' "$name" "$status" "$minutes"
done
printf '%-20s %-8s %7s\n' total "$([ $failed -eq 0 ] && echo passed || echo failed)" \
  "$(awk -v s=$SECONDS 'BEGIN { printf "%.1f", s / 60 }')"
exit $failed
