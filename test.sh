#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# sanitizer build (ASan + UBSan, clang) which also runs the fuzz targets over their seeds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap.sh
jobs=$(nproc)

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_BENCH=ON
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

CC=clang CXX=clang++ scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DVELMO_SANITIZE=ON -DVELMO_FUZZ=ON -DVELMO_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
