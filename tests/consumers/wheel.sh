#!/usr/bin/env bash
# Builds the wheel example (examples/wheel) the documented way and checks what users get:
#   - pip wheel --no-build-isolation --no-deps against an installed library, found through its
#     Python package; the runtime lands inside the package, RUNPATH is $ORIGIN and nothing else;
#   - the wheel installed into a fresh venv and imported from outside the source tree: the
#     package's two modules share one runtime, so one accepts the other's class;
#   - the package's stubs and py.typed in the wheel; a typed client checked by mypy against the
#     installed wheel;
#   - a second wheel (another package) built against the next library version, installed beside
#     it: each module uses its own runtime, also when the first is loaded with RTLD_GLOBAL;
#   - the meson-python example (examples/wheel_meson), the library found through its pkg-config
#     file, built with Debian's meson-python, checked the same way and run from the same venv.
# Usage: wheel.sh WORK_DIR [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1 jobs=${2:-$(nproc)}
python=/usr/bin/python3
# Nothing comes from a package index: the build uses Debian's setuptools and wheel.
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
pyver=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
# The next version is built from a new copy of the sources each run: its build starts afresh.
rm -rf "$work/dist" "$work/venv" "$work/prefix-"* "$work/projects" "$work/library-next"
mkdir -p "$work/dist" "$work/projects"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

install_library() { # source-dir build-dir prefix
  cmake -S "$1" -B "$2" -DPython3_EXECUTABLE="$python" -DCMAKE_BUILD_TYPE=Release \
        -DQUORL_PYTHON_TESTS=OFF -DQUORL_PYTHON_EXAMPLES=OFF -DQUORL_PYTHON_INSTALL=ON >/dev/null
  cmake --build "$2" -j"$jobs" >/dev/null
  cmake --install "$2" --prefix "$3" >/dev/null
}
# This version, and the next MINOR version from a copy of the sources.
version=$(PYTHONPATH="$root/python" "$python" -m quorl_python --version)
install_library "$root" "$work/library" "$work/prefix-this"
next="$tmp/next-source"
mkdir -p "$next"
cp -r "$root/CMakeLists.txt" "$root/cmake" "$root/include" "$root/src" "$root/python" "$next/"
minor=$(sed -n 's/^#define QUORL_PYTHON_VERSION_MINOR \([0-9]*\)$/\1/p' "$next/include/quorl/python/version.hpp")
sed -i "s/^#define QUORL_PYTHON_VERSION_MINOR $minor\$/#define QUORL_PYTHON_VERSION_MINOR $((minor + 1))/" \
    "$next/include/quorl/python/version.hpp"
install_library "$next" "$work/library-next" "$work/prefix-next"
next_version=$(PYTHONPATH="$work/prefix-next/lib/python$pyver/site-packages" "$python" -m quorl_python --version)
echo "-- libraries $version and $next_version installed"

build_wheel() { # package prefix
  local project="$work/projects/$1"
  cp -r "$root/examples/wheel" "$project"
  rm -rf "$project/build" "$project"/src/*.egg-info
  if [ "$1" != quorl_shapes ]; then
    mv "$project/src/quorl_shapes" "$project/src/$1"
    sed -i "s/quorl-shapes/${1//_/-}/; s/\"quorl_shapes\"/\"$1\"/" "$project/pyproject.toml"
    sed -i "s/^PACKAGE = \"quorl_shapes\"/PACKAGE = \"$1\"/" "$project/setup.py"
    sed -i "s/QuorlPython 0.1 CONFIG/QuorlPython CONFIG/" "$project/CMakeLists.txt"
  fi
  (cd "$project" && PYTHONPATH="$2/lib/python$pyver/site-packages" \
     "$python" -m pip wheel -q --no-build-isolation --no-deps . -w "$work/dist" >"$project.log" 2>&1) ||
    { cat "$project.log"; echo "pip wheel failed for $1"; exit 1; }
}
build_wheel quorl_shapes "$work/prefix-this"
build_wheel quorl_shapes_next "$work/prefix-next"
# meson-python, through pkg-config; the example compiles the sources of examples/wheel beside it.
mkdir -p "$work/projects/meson"
cp -r "$root/examples/wheel" "$root/examples/wheel_meson" "$work/projects/meson/"
rm -rf "$work/projects/meson/wheel_meson/build"
(cd "$work/projects/meson/wheel_meson" && PKG_CONFIG_PATH="$work/prefix-this/lib/pkgconfig" \
   "$python" -m pip wheel -q --no-build-isolation --no-deps . -w "$work/dist" >"$work/projects/meson.log" 2>&1) ||
  { cat "$work/projects/meson.log"; echo "pip wheel failed for the meson-python example"; exit 1; }

# What the wheel holds: the package and its metadata, the runtime inside the package, RUNPATH
# $ORIGIN.
for wheel in "$work"/dist/*.whl; do
  name=$(basename "$wheel"); package=${name%%-*}
  listing=$("$python" -m zipfile -l "$wheel" | awk 'NR > 1 { print $1 }')
  echo "$listing" | grep -qx "$package/libquorl_python3\.so\.[0-9]*\.[0-9]*" ||
    { echo "$listing"; echo "$name: no runtime inside the package"; exit 1; }
  # The setuptools wheels carry stubs; the meson-python example does not write them.
  [ "$package" = quorl_shapes_meson ] ||
    for typed in py.typed _shapes.pyi _measure.pyi; do
      echo "$listing" | grep -qx "$package/$typed" || { echo "$listing"; echo "$name: no $package/$typed"; exit 1; }
    done
  stray=$(echo "$listing" | grep -v -e "^$package/" -e "^$package-[^/]*\.dist-info/" || true)
  [ -z "$stray" ] || { echo "$name has files outside its package: $stray"; exit 1; }
  unpacked="$tmp/$package"
  "$python" -m zipfile -e "$wheel" "$unpacked"
  for module in "$unpacked/$package"/_*.so; do
    runpath=$(readelf -d "$module" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\1 \2/p')
    [ "$runpath" = 'RUNPATH $ORIGIN' ] || { echo "$module: $runpath, expected RUNPATH \$ORIGIN"; exit 1; }
  done
  if grep -rl --binary-files=binary "$work" "$unpacked" >/dev/null; then
    echo "$name names the build tree: $(grep -rl "$work" "$unpacked")"; exit 1
  fi
  echo "$name: runtime $(echo "$listing" | grep libquorl_python3), modules with RUNPATH \$ORIGIN"
done

# A fresh venv, both wheels, imported from outside the source tree.
"$python" -m venv "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-index --no-deps "$work"/dist/*.whl
cat >"$tmp/check.py" <<PY
import os, sys
if sys.argv[1] == "global":
    sys.setdlopenflags(os.RTLD_GLOBAL | os.RTLD_NOW)
import quorl_shapes, quorl_shapes_next
a, b = quorl_shapes, quorl_shapes_next
site = os.path.dirname(os.path.dirname(a.__file__))
assert not os.path.exists(os.path.join(site, "libquorl_python3.so.0.1")), "runtime at the top of site-packages"
# One package's modules share their runtime, so its classes.
assert a.norm(a.Point(3, 4)) == 5.0 and a.mirror(a.Point(1, 2)).x == 2.0
assert b.norm(b.Point(3, 4)) == 5.0
# Each package runs with its own library version, and their runtimes stay apart.
assert a.runtime_version() == "$version", a.runtime_version()
assert b.runtime_version() == "$next_version", b.runtime_version()
assert type(a.norm) is not type(b.norm)
try:
    b.norm(a.Point(3, 4))
except TypeError:
    pass
else:
    raise AssertionError("a Point of one runtime was accepted by the other")
print(f"wheels ({sys.argv[1]} symbols): {a.__name__} runs runtime {a.runtime_version()}, "
      f"{b.__name__} runs {b.runtime_version()}; each package's modules share theirs")
PY
for mode in local global; do
  (cd / && PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" "$tmp/check.py" "$mode")
done
cat >"$tmp/check_meson.py" <<PY
import sys
import quorl_shapes_meson as m
assert m.norm(m.Point(3, 4)) == 5.0 and m.mirror(m.Point(1, 2)).x == 2.0
assert m.runtime_version() == "$version", m.runtime_version()
print(f"meson-python wheel: {m.__name__} runs runtime {m.runtime_version()} from {m.__file__}")
PY
(cd / && PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" "$tmp/check_meson.py")

# A typed client, checked by mypy against the installed wheel (its py.typed and stubs): accepted,
# and its one type error found.
cat >"$tmp/typed_client.py" <<'PY'
import quorl_shapes
from quorl_shapes import _measure

point: quorl_shapes.Point = quorl_shapes.mirror(quorl_shapes.Point(1.0, 2.0))
length: float = _measure.norm(point) + point.x
version: str = quorl_shapes.runtime_version()
PY
sed 's/^version: str = .*/wrong: str = _measure.norm(point)/' "$tmp/typed_client.py" >"$tmp/typed_error.py"
mypy_venv() { (cd "$tmp" && "$python" -m mypy --no-incremental --cache-dir=/dev/null --config-file '' \
                 --python-executable "$work/venv/bin/python" "$@") }
mypy_venv typed_client.py || { echo "mypy refused a typed client of the installed wheel"; exit 1; }
if out=$(mypy_venv typed_error.py); then
  echo "mypy accepted a type error against the installed wheel"; exit 1
fi
echo "$out" | grep -q 'typed_error.py:6: error: Incompatible types in assignment (expression has type "float", variable has type "str")' ||
  { echo "$out"; echo "mypy did not report the client's type error"; exit 1; }
echo "typed client: mypy checks it against the installed wheel's stubs"
echo "wheel passed"
