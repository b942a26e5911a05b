#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build
# (unit, GUI and end-to-end tests), the unit tests under ASan and UBSan, and each
# fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# No include may point from a lower source folder into a higher one.
bash scripts/check-layers.sh
# The code keeps the style of .clang-format.
bash scripts/check-format.sh

jobs=$(nproc)
# Let ccache hit across fresh clones in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
werror=OFF
[ -n "${CI:-}" ] && werror=ON

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMVA_WERROR=$werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -L unit
# GUI and end-to-end tests each run an X server, a bus, WebKit and often the whole
# program: a few at a time keeps their deadlines meaningful.
ctest --test-dir build --output-on-failure -j 4 -LE unit

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMVA_SANITIZE=ON \
  -DLUMVA_BENCH=OFF -DLUMVA_WERROR=$werror >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMVA_FUZZ=ON -DLUMVA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_seconds=${LUMVA_FUZZ_SECONDS:-30}
for target in build-fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for ${fuzz_seconds}s"
  corpus=$(mktemp -d)
  seeds="tests/fuzz/corpus/$(basename "$target")"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  # The URL parser starts from the inputs of the shared URL cases.
  if [ "$(basename "$target")" = url_parser_fuzz ]; then
    python3 tests/fuzz/url_seeds.py tests/data/url/urltestdata.json "$corpus"
  fi
  ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 "$corpus" 2>&1 | tail -3
  rm -rf "$corpus"
done
echo "all tests passed"
