#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent: asks apt only for packages that are not installed yet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++ clang python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcurl4-openssl-dev
  lua5.4
  libsdl2-dev xvfb xauth x11-utils xdotool
  libopenal-dev libmpg123-dev lame
  libpng-dev libjpeg-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  qstat
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
