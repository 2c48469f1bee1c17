#!/usr/bin/env bash
# Installs everything Kavel needs on a Debian machine: the i386 architecture,
# the 32-bit compiler support and the i386 libraries of every dependency.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  g++-multilib cmake ninja-build ccache pkg-config googletest file
  zlib1g-dev:i386 libminizip-dev:i386 libjpeg62-turbo-dev:i386 liblodepng-dev:i386
  libstb-dev:i386 libsdl2-dev:i386 libopenal-dev:i386 libgl-dev:i386
  libgl1-mesa-dri:i386 libegl-mesa0:i386 libbenchmark-dev:i386
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_if_needed dpkg --add-architecture i386
fi
sudo_if_needed apt-get update -qq
sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
