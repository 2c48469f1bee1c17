#!/usr/bin/env bash
# Builds and runs the benchmarks, which compare our code with well-known
# libraries doing the same job. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
bench_packages=(libglm-dev libirrlicht-dev libtinyxml2-dev libsquish-dev liblua5.4-dev angelscript-dev libluajit-5.1-dev
                libtinyobjloader-dev libmeshoptimizer-dev zip)
for package in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
done
cmake -S . -B build-bench -G Ninja -DKAVEL_TESTS=OFF -DKAVEL_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)"
for bench in build-bench/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $bench"
  "$bench" "$@"
done
