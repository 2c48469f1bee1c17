#!/usr/bin/env bash
# Prints the scoreboard of a benchmark run: one line per compared pair listed in
# a table (bench/scoreboard.tsv), from the CSV files the benchmark executables wrote
# into a folder, one per executable ("<executable>.csv", as ./bench.sh writes them).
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
# Reads one executable'"'"'s CSV once; false when it did not run.
function load(exe,    file, line, name, rest, f) {
  if (exe in ran) return ran[exe]
  file = results "/" exe ".csv"
  ran[exe] = 0
  while ((getline line < file) > 0) {
    ran[exe] = 1
    if (line !~ /^"/) continue
    # The name comes quoted (it may hold commas); then iterations, real_time,
    # cpu_time, time_unit, bytes_per_second, items_per_second, label,
    # error_occurred, error_message.
    match(line, /^"[^"]*"/)
    name = substr(line, 2, RLENGTH - 2)
    rest = substr(line, RLENGTH + 2)
    split(rest, f, ",")
    if (f[8] == "true") continue
    real[exe, name] = f[2] * unit_ns(f[4])
    cpu[exe, name] = f[3] * unit_ns(f[4])
    unit[exe, name] = f[4]
    names[exe] = names[exe] "\n" name
  }
  close(file)
  return ran[exe]
}
# The result of benchmark `bench` (or of its first "/..." variant); "" for none.
function find(exe, bench,    n, list, i) {
  if ((exe, bench) in real) return bench
  n = split(names[exe], list, "\n")
  for (i = 1; i <= n; ++i)
    if (index(list[i], bench "/") == 1) return list[i]
  return ""
}
function shown(ns, u) { return sprintf("%.3g %s", ns / unit_ns(u), u) }
BEGIN {
  printf "%-46s %12s %12s %7s %7s %5s  %s\n", "workload", "ours", "anchor", "wall", "cpu", "goal", "verdict"
}
/^#/ || NF < 5 { next }
{
  exe = $1; workload = $2; ours = $3; anchor = $4; goal = $5
  if (!load(exe)) next
  o = find(exe, ours); a = find(exe, anchor)
  if (o == "" || a == "" || real[exe, a] <= 0 || cpu[exe, a] <= 0) {
    printf "%-46s %12s %12s %7s %7s %5s  %s\n", workload, "-", "-", "-", "-", goal, "no result"
    ++unjudged
    next
  }
  u = unit[exe, o]
  wall = real[exe, o] / real[exe, a]; c = cpu[exe, o] / cpu[exe, a]
  worst = wall > c ? wall : c
  verdict = "-"
  if (goal != "-") {
    verdict = worst <= goal + 0 ? "met" : "missed"
    ++goals
    if (verdict == "met") ++met
  }
  printf "%-46s %12s %12s %6.2fx %6.2fx %5s  %s\n", workload, shown(real[exe, o], u), shown(real[exe, a], u), wall, c,
         goal == "-" ? "-" : goal "x", verdict
}
END {
  printf "%d of %d goals met (wall and CPU time both within the goal)", met, goals
  if (unjudged) printf "; %d pairs without a result", unjudged
  printf "\n"
}
' "$1"
