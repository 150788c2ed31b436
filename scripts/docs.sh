#!/usr/bin/env bash
# Builds the documentation site and prints where its HTML is (it opens nothing):
#   bash scripts/docs.sh          samples compiled, their sessions run, site built (warnings are
#                                 errors), internal links checked
#   bash scripts/docs.sh --check  the same, then headless Chromium renders the landing page and a
#                                 guide page, which must come out non-empty and styled by the theme,
#                                 the meson-python wheel of the getting-started page is built
#                                 against the installed library and imported from a fresh venv,
#                                 and the debugging page's drift test runs on the debug interpreter
# The sample modules and the site go to build/docs. QUORL_JOBS sets the build parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
build="$root/build/docs"
jobs=${QUORL_JOBS:-$(nproc)}
check_render=0
for option in "$@"; do
  case $option in
    --check) check_render=1 ;;
    *) echo "unknown option '$option'; known: --check" >&2; exit 2 ;;
  esac
done

"$root/scripts/ensure_deps.sh" build-essential cmake clang python3-dev python3-sphinx python3-myst-parser \
  furo graphviz chromium python3-pil python3-pytest python3-dbg pybind11-dev meson ninja-build python3-mesonpy python3-venv

check_meson_wheel() { # installs the library, builds docs/samples/meson's wheel, imports it elsewhere
  local prefix="$build/prefix" work="$build/meson-wheel"
  rm -rf "$prefix" "$work" && mkdir -p "$work/project"
  cmake --install "$build/samples" --prefix "$prefix" >/dev/null
  cp "$root/docs/samples/meson/meson.build" "$root/docs/samples/meson/pyproject.toml" \
    "$root/docs/samples/geometry.cpp" "$work/project/"
  (cd "$work/project" && PKG_CONFIG_PATH="$prefix/lib/pkgconfig" PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$python" -m pip wheel -q --no-index \
    --no-build-isolation --no-deps . -w "$work/dist" >"$work/pip.log" 2>&1) ||
    { cat "$work/pip.log"; return 1; }
  "$python" -m venv "$work/venv" && "$work/venv/bin/pip" install -q --no-index "$work"/dist/*.whl
  # The installed prefix is hidden meanwhile: the wheel must carry its own runtime.
  mv "$prefix" "$prefix.hidden"
  local status=0
  (cd "$work" && "$work/venv/bin/python" -c 'import geometry; assert geometry.add(2) == 3
print("meson-python wheel: geometry imported from", geometry.__file__)') || status=1
  mv "$prefix.hidden" "$prefix"
  return $status
}

echo "== docs: sample modules and programs"
cmake -S "$root/docs/samples" -B "$build/samples" -DPython3_EXECUTABLE="$python" \
  -DCMAKE_BUILD_TYPE=Release -DQUORL_PYTHON_INSTALL=ON >/dev/null
cmake --build "$build/samples" -j"$jobs"
echo "== docs: sessions and programs as shown on the pages"
"$python" "$root/docs/tools/run_sessions.py" "$root/docs" "$build/samples/modules" "$build/samples/programs"
echo "== docs: site"
rm -rf "$build/html"
"$python" -m sphinx -W --keep-going -q -b html -d "$build/doctrees" "$root/docs" "$build/html"
"$python" "$root/docs/tools/check_links.py" "$build/html"
if [ $check_render -eq 1 ]; then
  echo "== docs: rendered pages"
  "$python" "$root/docs/tools/check_render.py" "$build/html" "$build/render" index.html guide/functions.html
  echo "== docs: the meson-python wheel of the getting-started page"
  check_meson_wheel
  echo "== docs: the debugging page's drift test, on the debug interpreter"
  cmake -S "$root/docs/samples" -B "$build/samples-dbg" -DPython3_EXECUTABLE=/usr/bin/python3-dbg \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build/samples-dbg" -j"$jobs" --target geometry >/dev/null
  (cd "$root/docs/samples/tests" && PYTHONPATH="$build/samples-dbg/modules:$root/python" \
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3-dbg -m pytest -q -p no:cacheprovider .)
fi
echo "The site is in $build/html (start at $build/html/index.html)"
