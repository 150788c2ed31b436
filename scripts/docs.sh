#!/usr/bin/env bash
# Builds the documentation site and prints where its HTML is (it opens nothing):
#   bash scripts/docs.sh          samples compiled, their sessions run, site built (warnings are
#                                 errors), internal links checked
#   bash scripts/docs.sh --check  the same, then headless Chromium renders the landing page and a
#                                 guide page, which must come out non-empty and styled by the theme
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
  furo graphviz chromium python3-pil

echo "== docs: sample modules and programs"
cmake -S "$root/docs/samples" -B "$build/samples" -DPython3_EXECUTABLE="$python" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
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
fi
echo "The site is in $build/html (start at $build/html/index.html)"
