#!/usr/bin/env bash
# Builds and runs the benchmarks, which compare our code with well-known
# libraries doing the same job, and ends with the scoreboard of the compared pairs
# (bench/scoreboard.tsv), also written to build-bench/scoreboard.txt. Not part of
# ./test.sh (which checks only that the table and the benchmarks agree).
#   ./bench.sh                  every benchmark executable
#   ./bench.sh --filter WORD    only the executables whose name holds WORD
# Any other argument goes to every executable (Google Benchmark's flags).
set -euo pipefail
cd "$(dirname "$0")"
filter=""
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    --filter)
      [ $# -ge 2 ] || { echo "bench.sh: --filter needs a word" >&2; exit 2; }
      filter=$2
      shift 2
      ;;
    --filter=*) filter=${1#--filter=}; shift ;;
    *) pass+=("$1"); shift ;;
  esac
done
# The libraries the benchmarks compare with; setup.sh installs what is
# missing of them together with the build's own packages.
bench_packages=(libglm-dev libirrlicht-dev libtinyxml2-dev libsquish-dev liblua5.4-dev angelscript-dev libluajit-5.1-dev
                libtinyobjloader-dev libmeshoptimizer-dev zip)
./setup.sh "${bench_packages[@]}"
cmake -S . -B build-bench -G Ninja -DKAVEL_WARNINGS_AS_ERRORS="${KAVEL_WARNINGS_AS_ERRORS:-OFF}" -DKAVEL_TESTS=OFF -DKAVEL_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ -n "$filter" ]; then
  # Only the executables the filter picks are built.
  targets=()
  for source in bench/*_bench.cpp; do
    name=$(basename "$source" .cpp)
    [[ "$name" == *"$filter"* ]] && targets+=("$name")
  done
  [ ${#targets[@]} -gt 0 ] || { echo "bench.sh: no benchmark executable's name holds \"$filter\"" >&2; exit 2; }
  cmake --build build-bench -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build build-bench -j "$(nproc)"
fi
# The build just ran on every core: let the load average fall back (to at most
# a quarter of the cores, three minutes at most) before the first pair is timed,
# so the first executables do not run on a machine still busy with the build.
settle_limit=$(( $(nproc) / 4 > 1 ? $(nproc) / 4 : 1 ))
for _ in $(seq 36); do
  awk -v limit="$settle_limit" '{ exit !($1 > limit) }' /proc/loadavg || break
  sleep 5
done
results=build-bench/results
rm -rf "$results"
mkdir -p "$results"
# Every benchmark runs pinned to one core (the last unless KAVEL_BENCH_CORE names
# another), five times, the repetitions of a whole executable in a random
# interleaving, so that a busy minute of the machine falls on both sides of a
# pair; the scoreboard judges the median. Flags given to bench.sh come after
# these and win.
core=${KAVEL_BENCH_CORE:-$(( $(nproc) - 1 ))}
runs=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true)
echo "== pinned to core $core; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for source in bench/*_bench.cpp; do
  name=$(basename "$source" .cpp)
  bench=build-bench/bench/$name
  [[ "$name" == *"$filter"* && -x "$bench" ]] || continue
  echo "== $bench"
  # A failing executable still leaves the others and the scoreboard to run.
  taskset -c "$core" "$bench" "${runs[@]}" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    ${pass[@]+"${pass[@]}"} || echo "== $bench failed" >&2
  # The load at the end of the run, beside the one the JSON file holds from its start.
  cut -d' ' -f1 /proc/loadavg > "$results/$name.load"
done
echo
echo "== scoreboard"
bench/scoreboard.sh bench/scoreboard.tsv "$results" | tee build-bench/scoreboard.txt
