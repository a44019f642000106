#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# sanitizer build (ASan + UBSan, clang) which also runs the fuzz targets over their seeds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap.sh
jobs=$(nproc)
# Tests labelled x11 drive real windows on X servers of their own and wait for what appears on
# screen: they run after the others, two at a time, so the machine's load never starves them.
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout "$2" -LE x11
  ctest --test-dir "$1" --output-on-failure -j 2 --timeout "$2" -L x11
}

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_BENCH=ON
run_tests build 600

CC=clang CXX=clang++ scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DVELMO_SANITIZE=ON -DVELMO_FUZZ=ON -DVELMO_BENCH=OFF
run_tests build-asan 900
