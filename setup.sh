#!/usr/bin/env bash
# Installs everything Kavel needs on a Debian x86-64 machine: the compiler,
# build tools and the amd64 libraries of every dependency.
# Idempotent: each package is checked by name and architecture, so when
# everything is present it only queries dpkg and needs no network. Packages
# given as arguments (the benchmarks' anchors, from ./bench.sh) join the list,
# so that whatever is missing comes in one update and one install.
set -euo pipefail

arch=$(dpkg --print-architecture)

# Packages whose files depend on the architecture are checked as name:arch;
# architecture-independent ones ("all") by name alone.
packages=(
  g++ cmake ninja-build ccache pkg-config googletest file binutils lld
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev liblodepng-dev
  libstb-dev libvorbis-dev libsdl2-dev libopenal-dev libgl-dev libimgui-dev
  libgl1-mesa-dri libegl-mesa0 libbenchmark-dev
  zenity  # the editor's file and folder chooser
  xfonts-base  # the X fonts SDL draws its message boxes with
  libode-dev libccd-dev libbullet-dev libqhull-dev
)
packages+=("$@")

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1:$arch" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] && return 0
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || return 1
  # Found by bare name: accept it only when it is not built for another architecture.
  local package_arch
  package_arch=$(dpkg-query -W -f='${Architecture}' "$1" 2>/dev/null | head -n1)
  [ "$package_arch" = "all" ] || [ "$package_arch" = "$arch" ]
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_if_needed apt-get update -qq
sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
