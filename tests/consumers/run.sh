#!/usr/bin/env bash
# Builds the library the way its users consume it, from copies of these projects outside the tree:
#   - installs the runtime for Debian's python3, its debug interpreter and a second Python version
#     into one prefix (none overwrites another);
#   - find_package(QuorlPython CONFIG) against that prefix, once per Python: each picks its runtime;
#   - add_subdirectory() from a parent that did not find Python, and from one that did;
#   - pkg-config --cflags --libs quorl-python3 and plain g++;
#   - the pytest plugin quorl_python.testing on a module with a deliberate leak and without;
#   - quorl_python_add_stubs from the prefix and from a subdirectory: the stub beside the module,
#     checked by mypy (and stubtest) with a typed client;
#   - Python 2.7, when a 2.7 interpreter is found: its runtime installed into the same prefix, and a
#     2.7 module built through find_package, pkg-config and add_subdirectory, then run;
#   - bad input: no sources, a version the package does not satisfy, a Python without a runtime,
#     a module whose stub cannot be written (the build fails, the module stays).
# Debian's python3 runtime is installed by the documented install commands themselves
# (docs/getting-started.md), run as a
# machine without GoogleTest would (find_package(GTest) disabled). Each built module is imported
# from outside the source tree.
# Usage: run.sh WORK_DIR [JOBS]. QUORL_SECOND_PYTHON names the second Python version's interpreter,
# QUORL_PYTHON2 the 2.7 one (default: pyenv's 2.7).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1 jobs=${2:-$(nproc)}
python=/usr/bin/python3 debug_python=/usr/bin/python3-dbg
pyenv_root=$(pyenv root 2>/dev/null || echo "$HOME/.pyenv")

pick_python() { # version... : the first pyenv interpreter of these minor versions that exists
  local v
  for v in "$@"; do
    for dir in "$pyenv_root"/versions/"$v".*; do
      [ -x "$dir/bin/python3" ] && { echo "$dir/bin/python3"; return 0; }
    done
  done
  return 1
}
second_python=${QUORL_SECOND_PYTHON:-$(pick_python 3.10 3.12 3.9 3.13 3.8 || true)}
[ -n "$second_python" ] ||
  echo "skipped: the runtime for a second Python version (none found under $pyenv_root/versions)"

python2=${QUORL_PYTHON2:-}
if [ -z "$python2" ]; then
  for candidate in "$pyenv_root"/versions/2.7*/bin/python2.7; do
    [ -x "$candidate" ] && python2=$candidate
  done
fi
[ -n "$python2" ] ||
  echo "skipped: the 2.7 consumers (no 2.7 interpreter under $pyenv_root/versions, no \$QUORL_PYTHON2)"

prefix="$work/prefix"
rm -rf "$prefix" "$work/projects"
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
cp -r "$root/tests/consumers/." "$src/"

install_runtime() { # name python build-type
  local build="$work/runtime-$1"
  echo "-- runtime for $2 ($3) into $prefix"
  cmake -S "$root" -B "$build" -DPython3_EXECUTABLE="$2" -DCMAKE_BUILD_TYPE="$3" \
        -DQUORL_PYTHON_TESTS=OFF -DQUORL_PYTHON_EXAMPLES=OFF -DQUORL_PYTHON_INSTALL=ON >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  cmake --install "$build" --prefix "$prefix" >/dev/null
}
site_packages() { # python: where the prefix holds quorl_python for it
  echo "$prefix/lib/python$("$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/site-packages"
}
configure() { # project build-dir python cmake-args...
  local project=$1 build=$2 py=$3; shift 3
  cmake -S "$src/$project" -B "$build" -DPython3_EXECUTABLE="$py" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE=Release "$@"
}
import_check() { # label python module-dir quorl_python-dir
  (cd / && PYTHONPATH="$3:$4" PYTHONDONTWRITEBYTECODE=1 "$2" "$src/module/check.py" "$1")
}
stub_check() { # label module-dir python: the stub written beside the module is true to it (mypy's
  # stubtest, on the release interpreter that runs mypy) and a typed client checks against it
  local label=$1 dir=$2 py=$3
  [ -f "$dir/consumer.pyi" ] || { echo "$label: no stub beside the module in $dir"; exit 1; }
  (cd / && MYPYPATH="$dir" "$python" -m mypy --no-incremental --cache-dir=/dev/null --config-file '' \
     --python-version "$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2])')" \
     "$src/module/client.py") || { echo "$label: mypy refused the client through the stub"; exit 1; }
  if [ "$py" = "$python" ]; then
    (cd / && PYTHONPATH="$dir" MYPYPATH="$dir" "$python" -m mypy.stubtest --mypy-config-file /dev/null \
       consumer) || { echo "$label: stubtest found the stub untrue to the module"; exit 1; }
  fi
  echo "$label: stub $dir/consumer.pyi checked by mypy$([ "$py" = "$python" ] && echo " and stubtest")"
}
expect_failure() { # label pattern command...: the command fails and says pattern
  local label=$1 pattern=$2 log; shift 2
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    cat "$log"; rm -f "$log"; echo "$label: expected a failure, the command succeeded"; return 1
  fi
  if ! tr -s ' \n' ' ' <"$log" | grep -q -- "$pattern"; then
    cat "$log"; rm -f "$log"; echo "$label: the failure does not say: $pattern"; return 1
  fi
  echo "$label: refused with: $(tr -s ' \n' ' ' <"$log" | grep -o -- "$pattern.\{0,100\}" | head -n 1)"
  rm -f "$log"
}

readme_install() { # build-dir prefix: the documented install commands, without GoogleTest
  local commands log
  # The documented install block: the sh block of the guide's Install section that installs.
  commands=$(awk '/^## Install/ { section = 1 } section && /^```sh/ { inside = 1; block = ""; next }
                  inside && /^```/ { inside = 0; if (block ~ /cmake --install/) { printf "%s", block; exit } next }
                  inside { block = block $0 "\n" }' "$root/docs/getting-started.md")
  [[ "$commands" == *"cmake --install build/install --prefix /opt/quorl"* ]] ||
    { echo "the documented install commands are not the ones this test knows: $commands"; exit 1; }
  commands=${commands//build\/install/$1}
  commands=${commands//\/opt\/quorl/$2}
  commands=${commands/cmake -S/cmake -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -S}
  echo "-- the documented install commands (docs/getting-started.md), without GoogleTest, into $2"
  log="$work/readme-install.log"
  (cd "$root" && rm -rf "$1" && bash -euo pipefail -c "$commands") >"$log" 2>&1 ||
    { cat "$log"; echo "the documented install commands failed without GoogleTest"; exit 1; }
  grep -q "GoogleTest not found: the tests are not built" "$log" ||
    { cat "$log"; echo "configuring without GoogleTest did not say the tests are left out"; exit 1; }
}

# One prefix, three runtimes.
# Debian's python3 last: the unversioned quorl-python3.pc names the build installed last.
[ -z "$second_python" ] || install_runtime second "$second_python" Release
install_runtime python3-dbg "$debug_python" Release
readme_install "$work/runtime-python3" "$prefix"
tags="python3.11 python3.11d"
[ -z "$second_python" ] ||
  tag2=python$("$second_python" -c 'import sys; print("%d.%d" % sys.version_info[:2])') tags="$tags $tag2"
for tag in $tags; do
  lib=$(ls "$prefix/lib/quorl_python/$tag/"libquorl_python3.so.*.* | head -n 1)
  [ -f "$prefix/lib/cmake/QuorlPython/QuorlPythonTargets-$tag.cmake" ] && [ -n "$lib" ] ||
    { echo "the runtime for $tag is missing from $prefix"; exit 1; }
  readelf -d "$lib" | grep -q 'SONAME.*libquorl_python3\.so\.[0-9]*\.[0-9]*\]' ||
    { echo "$lib has no versioned soname"; exit 1; }
done
echo "one prefix holds runtimes for: $(ls "$prefix/lib/quorl_python" | tr '\n' ' ')"

# The installed Python package tells build systems where everything is.
sp=$(site_packages "$python")
cmakedir=$(cd / && PYTHONPATH="$sp" "$python" -m quorl_python --cmakedir)
includes=$(cd / && PYTHONPATH="$sp" "$python" -m quorl_python --includes)
[ "$(realpath "$cmakedir")" = "$(realpath "$prefix/lib/cmake/QuorlPython")" ] &&
  [ -f "$cmakedir/QuorlPythonConfig.cmake" ] ||
  { echo "python3 -m quorl_python --cmakedir gave $cmakedir"; exit 1; }
[[ " $includes " == *" -I$(realpath "$prefix/include") "* || " $includes " == *" -I$prefix/include "* ]] &&
  [[ "$includes" == *"-I$("$python" -c 'import sysconfig; print(sysconfig.get_path("include"))')"* ]] ||
  { echo "python3 -m quorl_python --includes gave $includes"; exit 1; }
[ "$(cd / && PYTHONPATH="$sp" "$python" -m quorl_python --version)" = \
  "$(PYTHONPATH="$root/python" "$python" -m quorl_python --version)" ] ||
  { echo "python3 -m quorl_python --version differs from the source tree's"; exit 1; }
echo "python3 -m quorl_python: --cmakedir $cmakedir, --includes $includes"

p="$work/projects"
# find_package, for Debian's python3 and for the second version (which finds Python3 first).
configure find_package "$p/find_package" "$python" >/dev/null
cmake --build "$p/find_package" -j"$jobs" >/dev/null
import_check "find_package ($python)" "$python" "$p/find_package" "$(site_packages "$python")"
stub_check "find_package ($python)" "$p/find_package" "$python"
builds=find_package
if [ -n "$second_python" ]; then
  configure find_package "$p/find_package-second" "$second_python" -DFIND_PYTHON_FIRST=ON >/dev/null
  cmake --build "$p/find_package-second" -j"$jobs" >/dev/null
  import_check "find_package ($second_python)" "$second_python" "$p/find_package-second" \
    "$(site_packages "$second_python")"
  stub_check "find_package ($second_python)" "$p/find_package-second" "$second_python"
  builds="$builds find_package-second"
fi
for build in $builds; do
  grep -q "quorl_python/$([ "$build" = find_package ] && echo python3.11 || echo "$tag2")/" \
      "$p/$build/CMakeCache.txt" "$p/$build/CMakeFiles/consumer.dir/link.txt" ||
    { echo "$build linked the wrong runtime"; exit 1; }
done

# add_subdirectory from a parent that found no Python; quorl_python from the source tree.
configure subdirectory "$p/subdirectory" "$python" -DQUORL_PYTHON_SOURCE_DIR="$root" >/dev/null
cmake --build "$p/subdirectory" -j"$jobs" >/dev/null
import_check "add_subdirectory" "$python" "$p/subdirectory" "$root/python"
stub_check "add_subdirectory" "$p/subdirectory" "$python"
if [ -n "$second_python" ]; then
  configure subdirectory "$p/subdirectory-second" "$second_python" -DQUORL_PYTHON_SOURCE_DIR="$root" \
    -DFIND_PYTHON_FIRST=ON >/dev/null
  cmake --build "$p/subdirectory-second" -j"$jobs" >/dev/null
  import_check "add_subdirectory after find_package(Python3) ($second_python)" "$second_python" \
    "$p/subdirectory-second" "$root/python"
fi

# pkg-config and g++.
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" "$src/pkg_config/build.sh" "$python" "$p/pkg_config"
import_check "pkg-config" "$python" "$p/pkg_config" "$(site_packages "$python")"

# The pytest plugin: on the debug interpreter the leak is caught and the clean function passes;
# on the release interpreter both are skipped with the reason.
configure drift "$p/drift-debug" "$debug_python" >/dev/null
cmake --build "$p/drift-debug" -j"$jobs" >/dev/null
configure drift "$p/drift-release" "$python" >/dev/null
cmake --build "$p/drift-release" -j"$jobs" >/dev/null
run_plugin() { # python module-dir log
  (cd "$src/drift" && PYTHONPATH="$2:$(site_packages "$1")" PYTHONDONTWRITEBYTECODE=1 \
     "$1" -m pytest -p quorl_python.testing -p no:cacheprovider -rA test_drift_consumer.py >"$3" 2>&1) || true
}
run_plugin "$debug_python" "$p/drift-debug" "$p/drift-debug.log"
grep -q "PASSED test_drift_consumer.py::test_clean" "$p/drift-debug.log" &&
  grep -q "FAILED test_drift_consumer.py::test_leaky" "$p/drift-debug.log" &&
  grep -q "AssertionError: references grow with the call count" "$p/drift-debug.log" || { cat "$p/drift-debug.log"; echo "the drift plugin missed the leak"; exit 1; }
echo "drift plugin (python3-dbg): clean passes, leaky fails: $(grep -o 'references grow with the call count: +[0-9].*' "$p/drift-debug.log" | head -n 1)"
run_plugin "$python" "$p/drift-release" "$p/drift-release.log"
grep -q "2 skipped" "$p/drift-release.log" && grep -q "needs a debug interpreter" "$p/drift-release.log" ||
  { cat "$p/drift-release.log"; echo "the drift plugin did not skip on the release interpreter"; exit 1; }
echo "drift plugin (python3): both tests skipped: reference drift needs a debug interpreter"

# Python 2.7: the runtime installed beside the Python 3 ones, and a 2.7 module built three ways.
if [ -n "$python2" ]; then
  version=$(PYTHONPATH="$root/python" "$python" -m quorl_python --version)
  echo "-- runtime for $python2 (Release) into $prefix"
  cmake -S "$root" -B "$work/runtime-python2.7" -DPython2_EXECUTABLE="$python2" \
        -DCMAKE_BUILD_TYPE=Release -DQUORL_PYTHON_TESTS=OFF -DQUORL_PYTHON_EXAMPLES=OFF \
        -DQUORL_PYTHON_INSTALL=ON >/dev/null
  cmake --build "$work/runtime-python2.7" -j"$jobs" >/dev/null
  cmake --install "$work/runtime-python2.7" --prefix "$prefix" >/dev/null
  lib=$(ls "$prefix"/lib/quorl_python/python2.7/libquorl_python.so.*.* | head -n 1)
  readelf -d "$lib" | grep -q 'SONAME.*libquorl_python\.so\.[0-9]*\.[0-9]*\]' ||
    { echo "$lib has no versioned soname"; exit 1; }
  for file in lib/cmake/QuorlPython/QuorlPythonTargets-python2.7.cmake lib/pkgconfig/quorl-python-2.7.pc \
              lib/quorl_python/python3.11/libquorl_python3.so; do
    [ -e "$prefix/$file" ] || { echo "$prefix/$file is missing after installing the 2.7 runtime"; exit 1; }
  done
  check2() { # label module-dir
    (cd / && PYTHONPATH="$2" PYTHONDONTWRITEBYTECODE=1 "$python2" "$src/module/check_python2.py" "$1" "$version")
  }
  configure2() { # project build-dir cmake-args...
    local project=$1 build=$2; shift 2
    cmake -S "$src/$project" -B "$build" -DPython2_EXECUTABLE="$python2" -DCMAKE_PREFIX_PATH="$prefix" \
          -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$build" -j"$jobs" >/dev/null
  }
  # find_package: after the project found Python2, and by the option without finding it.
  configure2 find_package "$p/find_package-python2" -DFIND_PYTHON2_FIRST=ON
  check2 "find_package after find_package(Python2) ($python2)" "$p/find_package-python2"
  configure2 find_package "$p/find_package-python2-option" -DQUORL_PYTHON_USE_PYTHON2=ON
  check2 "find_package with QUORL_PYTHON_USE_PYTHON2 ($python2)" "$p/find_package-python2-option"
  for build in find_package-python2 find_package-python2-option; do
    grep -q "quorl_python/python2.7/libquorl_python\.so" "$p/$build/CMakeFiles/consumer.dir/link.txt" ||
      { echo "$build linked the wrong runtime"; exit 1; }
  done
  # add_subdirectory from a parent that found Python2: the 2.7 runtime is built.
  configure2 subdirectory "$p/subdirectory-python2" -DQUORL_PYTHON_SOURCE_DIR="$root" -DFIND_PYTHON2_FIRST=ON
  check2 "add_subdirectory after find_package(Python2) ($python2)" "$p/subdirectory-python2"
  # pkg-config and g++.
  PKG_CONFIG_PATH="$prefix/lib/pkgconfig" "$src/pkg_config/build.sh" "$python2" "$p/pkg_config-python2" \
    quorl-python-2.7
  check2 "pkg-config quorl-python-2.7" "$p/pkg_config-python2"
fi

# Bad input.
expect_failure "tests asked for without GoogleTest" "QUORL_PYTHON_TESTS is on, but GoogleTest was not found" \
  cmake -S "$root" -B "$p/tests_without_gtest" -DPython3_EXECUTABLE="$python" \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUORL_PYTHON_TESTS=ON
expect_failure "no sources" "quorl_python_add_module(empty) has no source files" \
  configure bad_input/no_sources "$p/no_sources" "$python"
expect_failure "version 0.2 requested" 'compatible with requested version "0.2"' \
  configure bad_input/version "$p/version" "$python"
configure bad_input/stub_failure "$p/stub_failure" "$python" >/dev/null
expect_failure "a stub of a module that cannot be imported" \
  "stubgen: cannot import refusing: RuntimeError: this module refuses to initialise" \
  cmake --build "$p/stub_failure" -j"$jobs"
ls "$p/stub_failure"/refusing.*.so >/dev/null 2>&1 ||
  { echo "the failed stub step deleted the module it was run on"; exit 1; }
if [ -n "$second_python" ]; then
  expect_failure "Python of another version" "but the Quorl Python runtime was built for Python 3.11" \
    configure bad_input/other_python "$p/other_python" "$python" -DQUORL_PYTHON_SOURCE_DIR="$root" \
    -DOTHER_PYTHON="$second_python"
else
  echo "skipped: a module for a Python the runtime was not built for (no second Python version)"
fi
missing_python=$(for v in 3.13 3.12 3.9 3.8; do
                   py=$(pick_python "$v") || continue; [ "$py" != "$second_python" ] && { echo "$py"; break; }
                 done || true)
if [ -n "$missing_python" ]; then
  expect_failure "Python without an installed runtime" "has no runtime built for the Python this project found" \
    configure find_package "$p/missing" "$missing_python"
else
  echo "skipped: a Python without an installed runtime (no third Python version under $pyenv_root)"
fi
echo "consumers passed"
