#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation2
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libpixman-1-dev libcairo2-dev libstb-dev
  qt6-base-dev qt6-qpa-plugins libxcb1-dev
  xvfb xauth xdotool x11-utils x11-apps
  xscreensaver libx11-dev libxext-dev libxrandr-dev
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  xdg-utils shared-mime-info
  libfftw3-dev libsndfile1-dev libpulse-dev libdbus-1-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
  pulseaudio pulseaudio-utils dbus-daemon ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "bootstrap: installing ${missing[*]}" >&2
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get update -qq >/tmp/velmo-apt.log 2>&1 ||
   ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >>/tmp/velmo-apt.log 2>&1; then
  echo "bootstrap: apt-get failed; see /tmp/velmo-apt.log" >&2
  tail -n 20 /tmp/velmo-apt.log >&2
  exit 1
fi
