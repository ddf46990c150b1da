#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: when all packages are present it does not touch apt at all.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-dev libegl-mesa0
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libpng-dev
  libcairo2-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libx11-dev
  xvfb xauth x11-utils xdotool jwm
  libgtest-dev libbenchmark-dev
  parallel rsync openssh-client openssh-server  # the capture farm; its test runs an sshd
  man-db  # the install test renders each manual page as man shows it
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -q
$sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
