#!/usr/bin/env bash
# The saver's start-up, measured: runs `velmo ARGS` RUNS times under a private Xvfb of
# 1920x1080 and prints, for each step the program reports with VELMO_TIMING, the median,
# lowest and highest milliseconds after exec, with the load average before and after.
# The server runs with -noreset, as a desktop with other clients always does: a server whose
# only client exits resets itself, which costs the next connection about 30 ms.
#   scripts/first_frame.sh BUILD_DIR [RUNS] [ARGS...]   (default: 15 runs of --window)
set -euo pipefail

build=${1:?usage: first_frame.sh BUILD_DIR [RUNS] [ARGS...]}
runs=${2:-15}
shift $(( $# >= 2 ? 2 : 1 ))
args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--window)
velmo=$(realpath "$build/velmo")

work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export VELMO_SOUNDBLOCK_NAME=/velmo-first-frame-$$ SDL_AUDIODRIVER=dummy VELMO_TIMING=1

# The shell stamps the time and becomes velmo; the run is stopped after its first frames.
run() {
  timeout 1.5 sh -c 'echo "velmo: exec at $(date +%s.%N)" >&2; exec "$@"' sh "$velmo" "${args[@]}" \
    2>&1 >/dev/null || true
}
run >/dev/null  # the first run of a user makes the settings and folders: not counted
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
  run | awk '/: .* at [0-9]/ {
      split($0, part, " at "); step = part[1]; sub(/^velmo: /, "", step)
      if (step == "exec") start = part[2]; else printf "%s\t%.1f\n", step, (part[2] - start) * 1000 }'
done | awk -F'\t' '
  { if (!($1 in n)) order[++steps] = $1; v[$1, ++n[$1]] = $2 }
  END {
    for (s = 1; s <= steps; ++s) {
      k = order[s]; m = n[k]
      for (i = 1; i <= m; ++i) a[i] = v[k, i]
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      printf "%-18s median %6.1f ms  (lowest %6.1f, highest %6.1f, %d runs)\n", k, a[int((m + 1) / 2)], a[1], a[m], m
    }
  }'
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
