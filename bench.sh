#!/usr/bin/env bash
# Builds and runs the benchmarks, which compare our code with well-known
# libraries doing the same job. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"
# The libraries the benchmarks compare with; setup.sh installs what is
# missing of them together with the build's own packages.
bench_packages=(libglm-dev libirrlicht-dev libtinyxml2-dev libsquish-dev liblua5.4-dev angelscript-dev libluajit-5.1-dev
                libtinyobjloader-dev libmeshoptimizer-dev zip)
./setup.sh "${bench_packages[@]}"
cmake -S . -B build-bench -G Ninja -DKAVEL_TESTS=OFF -DKAVEL_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)"
for bench in build-bench/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $bench"
  "$bench" "$@"
done
