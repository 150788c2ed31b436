#!/usr/bin/env bash
# Builds the runtime, the test modules and the C++ tests in Release against every CPython 3 on
# this machine, runs the whole suite with each, and ends with a table version -> result.
#
# Interpreters: pyenv's versions 3.x, Debian's /usr/bin/python3 and any python3.X on PATH, each
# once. A version outside the supported range must be refused while configuring: that is checked
# too. Build directories are build/py-X.Y-<origin>; a rerun rebuilds only what changed.
# Debian's pytest and hypothesis serve every version: a .pth file in a private user site adds
# Debian's dist-packages after the interpreter's own path (NumPy exists for Debian's 3.11 only;
# its tests skip elsewhere).
# QUORL_JOBS sets the build and test parallelism (default: the number of processors).
# QUORL_RELEASE_TESTED names an interpreter whose Release build (warnings as errors) and whole
# suite have already passed in the same test command (the release configuration of
# scripts/test.sh): its row reports that run instead of building and testing it again.
# Exits with 77 (skipped), saying why and how to get interpreters, when nothing was left to test
# that the release configuration had not.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUORL_JOBS:-$(nproc)}
supported=(3.8 3.9 3.10 3.11 3.12 3.13)
debian_packages=/usr/lib/python3/dist-packages
refusal="Quorl Python supports CPython ${supported[0]} to ${supported[-1]}"
"$root/scripts/ensure_deps.sh" build-essential cmake libgtest-dev python3-pytest python3-hypothesis \
    python3-exceptiongroup python3-tomli || exit 1

is_supported() { # X.Y
  local v
  for v in "${supported[@]}"; do [ "$v" = "$1" ] && return 0; done
  return 1
}

# ---- Finding the interpreters: "X.Y X.Y.Z origin path" lines, one per interpreter.
interpreters=()
declare -A seen=()
consider() { # path origin
  local line minor full implementation executable
  [ -x "$1" ] || return 0
  line=$("$1" -c 'import sys; v = sys.version_info
print("%d.%d %d.%d.%d %s %s" % (v[0], v[1], v[0], v[1], v[2], sys.implementation.name, sys.executable))' \
      2>/dev/null) || return 0
  read -r minor full implementation executable <<<"$line"
  [ "$implementation" = cpython ] && [ "${minor%%.*}" = 3 ] || return 0
  executable=$(readlink -f "$executable")
  [ -n "${seen[$executable]:-}" ] && return 0
  seen[$executable]=1
  interpreters+=("$minor $full $2 $1")
}

pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
for dir in "$pyenv_root"/versions/3.*; do
  [ -d "$dir" ] || continue
  minor=$(basename "$dir" | grep -oE '^3\.[0-9]+')
  consider "$dir/bin/python$minor" pyenv
done
consider /usr/bin/python3 debian
IFS=: read -r -a path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  for py in "$dir"/python3.*; do
    [[ $(basename "$py") =~ ^python3\.[0-9]+$ ]] || continue
    case "$py" in
      "$pyenv_root"/*) continue ;; # pyenv's shims and versions are covered above
      /usr/bin/*) origin=debian ;;
      *) origin=path ;;
    esac
    consider "$py" "$origin"
  done
done

# Version order, then origin.
mapfile -t interpreters < <(printf '%s\n' "${interpreters[@]}" | sort -V)

echo "== versions: interpreters"
for entry in "${interpreters[@]}"; do
  read -r minor full origin py <<<"$entry"
  if is_supported "$minor"; then
    echo "found $full ($origin): $py"
  else
    echo "found $full ($origin): $py, outside ${supported[0]}-${supported[-1]}, must be refused"
  fi
done
for v in "${supported[@]}"; do
  printf '%s\n' "${interpreters[@]}" | grep -q "^$v " || echo "absent $v: no interpreter found"
done

# ---- Building and testing each.
results=()
failed=0
tested=0 # interpreters built and tested, or checked for refusal, by this script itself
for entry in "${interpreters[@]}"; do
  read -r minor full origin py <<<"$entry"
  name="$full ($origin)"
  build="$root/build/py-$minor-$origin"
  log="$build.log"
  start=$SECONDS
  if ! is_supported "$minor"; then
    echo "== versions: $name: configure must refuse it"
    rm -rf "$build"
    tested=$((tested + 1))
    if cmake -S "$root" -B "$build" -DPython3_EXECUTABLE="$py" -DCMAKE_BUILD_TYPE=Release \
        >"$log" 2>&1; then
      results+=("$name|FAILED: configured although unsupported")
      failed=1
    elif grep -q "$refusal" "$log" && ! grep -q "Generating done" "$log"; then
      results+=("$name|refused at configure time, as it must be")
    else
      tail -n 20 "$log"
      results+=("$name|FAILED: configure stopped without naming the supported range")
      failed=1
    fi
    rm -rf "$build"
    continue
  fi

  if [ -n "${QUORL_RELEASE_TESTED:-}" ] &&
     [ "$(readlink -f "$py")" = "$(readlink -f "$QUORL_RELEASE_TESTED")" ]; then
    echo "== versions: $name: built and tested by the release configuration of this run"
    results+=("$name|passed (the release configuration's build and suite)")
    continue
  fi
  echo "== versions: $name: build"
  tested=$((tested + 1))
  # Warnings fail the build, so a rerun compiles again what warned.
  configure=(cmake -S "$root" -B "$build" -DPython3_EXECUTABLE="$py" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
  if ! grep -qs "^Python3_EXECUTABLE:[A-Z]*=$py\$" "$build/CMakeCache.txt"; then
    rm -rf "$build"
    "${configure[@]}" >"$log" 2>&1 || { tail -n 30 "$log"; results+=("$name|FAILED: configure"); failed=1; continue; }
  fi
  if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
    grep -E 'error|warning' "$log" | head -n 30
    results+=("$name|FAILED: build")
    failed=1
    continue
  fi
  echo "== versions: $name: tests"
  # Debian's dist-packages, after the interpreter's own path, through a private user site.
  userbase="$build/user-site"
  site=$(PYTHONUSERBASE="$userbase" "$py" -c 'import site; print(site.getusersitepackages())')
  mkdir -p "$site" && echo "$debian_packages" >"$site/quorl-debian-packages.pth"
  if env -u PYTHONNOUSERSITE PYTHONUSERBASE="$userbase" \
      ctest --test-dir "$build" -j"$jobs" --output-on-failure >"$log" 2>&1; then
    summary=$(grep -E '^[0-9]+% tests passed' "$log")
    results+=("$name|passed ($summary, $((SECONDS - start))s)")
  else
    cat "$log"
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest failed")
    results+=("$name|FAILED ($summary)")
    failed=1
  fi
done

echo "== versions: results"
printf '%-22s %s\n' "version" "result"
for r in "${results[@]}"; do printf '%-22s %s\n' "${r%%|*}" "${r#*|}"; done
for v in "${supported[@]}"; do
  printf '%s\n' "${interpreters[@]}" | grep -q "^$v " || printf '%-22s %s\n' "$v" "not found"
done
if [ "$failed" -eq 0 ] && [ "$tested" -eq 0 ]; then
  echo "== versions: skipped: no CPython other than the release configuration's was found, so" \
       "nothing was tested here. Install more versions with pyenv (pyenv install 3.8 3.9 3.10" \
       "3.12 3.13) or put python3.X executables on PATH."
  exit 77
fi
exit "$failed"
