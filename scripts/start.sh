#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMVA_TESTS=OFF -DLUMVA_BENCH=OFF >/dev/null
cmake --build build-run --target lumva-desktop
exec ./build-run/lumva-desktop "$@"
