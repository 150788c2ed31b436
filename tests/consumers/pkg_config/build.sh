#!/usr/bin/env bash
# A module built with pkg-config and plain g++. Usage: build.sh PYTHON OUTPUT_DIR
set -euo pipefail
python=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
mkdir -p "$out"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -shared -fPIC -fvisibility=hidden "$here/../module/consumer.cpp" \
    $(pkg-config --cflags --libs quorl-python3) \
    -Wl,-rpath,"$(pkg-config --variable=libdir quorl-python3)" -o "$out/consumer$suffix"
