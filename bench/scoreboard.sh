#!/usr/bin/env bash
# Prints the scoreboard of a benchmark run: one line per compared pair listed in
# a table (bench/scoreboard.tsv), from the JSON files the benchmark executables
# wrote into a folder, one per executable ("<executable>.json", as ./bench.sh
# writes them with --benchmark_out).
# Pairs of executables that did not run are left out; a pair whose benchmark is
# missing or failed shows "no result".
#   bench/scoreboard.sh TABLE RESULTS_FOLDER
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 TABLE RESULTS_FOLDER" >&2
  exit 2
fi
awk -F'\t' -v results="$2" '
function unit_ns(u) { return u == "ns" ? 1 : u == "us" ? 1e3 : u == "ms" ? 1e6 : u == "s" ? 1e9 : 1 }
# Reads one executable'"'"'s results once; false when it did not run. Google
# Benchmark writes one key a line, each run an object closed by a line "}".
function load(exe,    file, line, name, r, c, u, failed, value) {
  if (exe in ran) return ran[exe]
  file = results "/" exe ".json"
  ran[exe] = 0
  name = ""
  while ((getline line < file) > 0) {
    ran[exe] = 1
    if (line ~ /^ *"(name|time_unit)": "/) {
      value = line
      sub(/^ *"[a-z_]+": "/, "", value)
      sub(/",?$/, "", value)
      if (line ~ /"name"/) { name = value; failed = 0 } else u = value
    } else if (line ~ /^ *"real_time": /) {
      r = line; sub(/^ *"real_time": /, "", r); sub(/,$/, "", r)
    } else if (line ~ /^ *"cpu_time": /) {
      c = line; sub(/^ *"cpu_time": /, "", c); sub(/,$/, "", c)
    } else if (line ~ /^ *"error_occurred": true/) {
      failed = 1
    } else if (line ~ /^ *},?$/ && name != "") {
      if (!failed && !((exe, name) in real)) {
        real[exe, name] = r * unit_ns(u)
        cpu[exe, name] = c * unit_ns(u)
        names[exe] = names[exe] "\n" name
      }
      name = ""
    }
  }
  close(file)
  return ran[exe]
}
# The result of benchmark `bench` (or of its first "/..." variant); "" for none.
# Of an executable run with repetitions, the median of them.
function find(exe, bench,    n, list, i) {
  if ((exe, bench "_median") in real) return bench "_median"
  if ((exe, bench) in real) return bench
  n = split(names[exe], list, "\n")
  for (i = 1; i <= n; ++i)
    if (index(list[i], bench "/") == 1) return list[i]
  return ""
}
# A time in the largest unit that keeps it at 1 or more.
function shown(ns) {
  if (ns >= 1e9) return sprintf("%.3g s", ns / 1e9)
  if (ns >= 1e6) return sprintf("%.3g ms", ns / 1e6)
  if (ns >= 1e3) return sprintf("%.3g us", ns / 1e3)
  return sprintf("%.3g ns", ns)
}
BEGIN {
  printf "%-46s %12s %12s %7s %7s %5s  %s\n", "workload", "ours", "anchor", "wall", "cpu", "goal", "verdict"
}
/^#/ || NF < 5 { next }
{
  exe = $1; workload = $2; ours = $3; anchor = $4; goal = $5
  # "wall" in the sixth column: the anchor runs in another process, so its CPU
  # time says nothing and only wall time is judged.
  wallOnly = $6 == "wall"
  if (!load(exe)) next
  o = find(exe, ours); a = find(exe, anchor)
  if (o == "" || a == "" || real[exe, a] <= 0 || cpu[exe, a] <= 0) {
    printf "%-46s %12s %12s %7s %7s %5s  %s\n", workload, "-", "-", "-", "-", goal == "-" ? "-" : goal "x", "no result"
    ++unjudged
    next
  }
  wall = real[exe, o] / real[exe, a]; c = cpu[exe, o] / cpu[exe, a]
  worst = wallOnly || wall > c ? wall : c
  verdict = "-"
  if (goal != "-") {
    verdict = worst <= goal + 0 ? "met" : "missed"
    ++goals
    if (verdict == "met") ++met
  }
  printf "%-46s %12s %12s %6.2fx %7s %5s  %s\n", workload, shown(real[exe, o]), shown(real[exe, a]), wall,
         wallOnly ? "-" : sprintf("%.2fx", c), goal == "-" ? "-" : goal "x", verdict
}
END {
  printf "%d of %d goals met (wall and CPU time both within the goal, wall alone where CPU shows \"-\")", met, goals
  if (unjudged) printf "; %d pairs without a result", unjudged
  printf "\n"
}
' "$1"
