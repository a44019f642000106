#!/usr/bin/env bash
# Regenerates docs/gallery.md and its stills (docs/gallery/*.png): every preset display of
# data/Settings rendered by `velmo render` at 320 x 240, four seconds in, with a fixed seed, in a
# scratch account that the first run fills with the presets. Usage: scripts/make-gallery.sh
# [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -f $build/build.ninja ]]; then
  scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_BENCH=OFF
fi
cmake --build "$build" --target velmo >/dev/null
velmo=$PWD/$build/velmo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data HOME=$scratch
export VELMO_SOUNDBLOCK_NAME=/velmo-gallery-$$
unset VELMO_NO_PRESETS

# A display's module types in drawing order, its planes in use, and whether a control follows
# the music (a sound source on any module but the Warp modules' "Switch").
describe() {
  "$velmo" display show "$1" | awk '
    /^\[/ { section = $0 }
    /^[0-9]+ = / { sub(/^[0-9]+ = /, ""); items = items (items ? ", " : "") $0 }
    $1 == "type" { type = $2; if (type != "Plane" && !(type in seen)) { seen[type] = 1; types = types (types ? ", " : "") type } }
    $1 == "plane" && type != "Plane" { planes[$2] = 1 }
    / = / && type != "" && type != "Plane" && type != "Sequencer" && !(type == "Warp" && $1 == "Switch") {
      split($0, f, " = "); split(f[2], v, " "); s = v[1] + 0
      if ((s >= 3 && s <= 21) || s == 29 || s == 30) sound = 1
    }
    END { n = 0; for (p in planes) n++; if (n == 0) n = 1
          if (items) types = types " of " items
          printf "%s | %d | %s\n", types, n, sound ? "yes" : "" }'
}

rm -rf docs/gallery
mkdir -p docs/gallery
"$velmo" display list >"$scratch/names"
{
  echo "# Gallery"
  echo
  echo "The displays shipped in \`data/Settings\`, each as \`velmo render\` shows it four seconds"
  echo "in (\`--size 320x240 --frames 100 --seed 1\`, no music playing, so sound-driven controls"
  echo "oscillate). Regenerate with \`scripts/make-gallery.sh\`; the presets themselves come from"
  echo "\`scripts/make-presets.sh\`."
  echo
  echo "| display | still | modules | planes | music |"
  echo "|---|---|---|---|---|"
  while IFS= read -r name; do
    slug=$(echo "$name" | tr '[:upper:]' '[:lower:]' | tr -c 'a-z0-9\n' '-')
    "$velmo" render "$name" --size 320x240 --frames 100 --seed 1 --out "docs/gallery/$slug.png"
    echo "| $name | ![$name](gallery/$slug.png) | $(describe "$name") |"
  done <"$scratch/names"
} >docs/gallery.md
echo "gallery: $(wc -l <"$scratch/names") stills in docs/gallery/"
