#!/usr/bin/env bash
# Installs what is missing, builds, and runs the saver: in a window where a display exists,
# otherwise a headless render to a file whose path it prints.
# It builds in build-run/ (no benchmarks), so that ./test.sh's build/ keeps its own options.
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap.sh
scripts/build.sh build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_BENCH=OFF
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build-run/velmo --window "$@"
fi
out=${VELMO_OUT:-$PWD/out/velmo-$(date +%Y%m%d-%H%M%S).png}
mkdir -p "$(dirname "$out")"
build-run/velmo render --frames 200 --size 1280x720 "$@" --out "$out"
echo "rendered: $out"
