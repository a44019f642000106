#!/usr/bin/env bash
# Regenerates the shipped presets in data/ with the project's own tools: the preset generator
# (data/tools) writes the displays, palettes, pictures, alpha masks and most warp grids, and
# `velmo warp make` the swirl, zoom and ripple grids. A second run into a scratch folder must
# give the same bytes. Usage: scripts/make-presets.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -f $build/build.ninja ]]; then
  scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_BENCH=OFF
fi
cmake --build "$build" --target make_presets velmo >/dev/null

make_all() {
  "$build/data/tools/make_presets" "$1"
  for kind in swirl zoom ripple; do
    "$build/velmo" warp make "$kind" "$1/Warps/${kind^^}.WRP"
  done
}

make_all data
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
make_all "$scratch"
if ! diff -r -q -x tools -x CMakeLists.txt data "$scratch"; then
  echo "make-presets: a second run wrote other bytes" >&2
  exit 1
fi
cmake --build "$build" --target velmo_presets >/dev/null
echo "presets written to data/ ($(ls data/Settings | wc -l) displays)"
