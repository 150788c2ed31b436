#!/usr/bin/env bash
# A module built with pkg-config and plain g++. Usage: build.sh PYTHON OUTPUT_DIR [PACKAGE]
# (PACKAGE: the pkg-config name, default quorl-python3).
set -euo pipefail
python=$1 out=$2 package=${3:-quorl-python3}
here=$(cd "$(dirname "$0")" && pwd)
suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX") or sysconfig.get_config_var("SO"))')
mkdir -p "$out"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -shared -fPIC -fvisibility=hidden "$here/../module/consumer.cpp" \
    $(pkg-config --cflags --libs "$package") \
    -Wl,-rpath,"$(pkg-config --variable=libdir "$package")" -o "$out/consumer$suffix"
