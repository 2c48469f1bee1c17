#!/usr/bin/env bash
# Prints the scoreboard of a benchmark run: one line per compared pair listed in
# a table (bench/scoreboard.tsv), from the JSON files the benchmark executables
# wrote into a folder, one per executable ("<executable>.json", as ./bench.sh
# writes them with --benchmark_out), and the load average each ran under
# ("<executable>.load": the one-minute load average after the run, beside the
# one the JSON file holds from its start).
# Pairs of executables that did not run are left out; a pair whose benchmark is
# missing or failed shows "no result". A benchmark that ran but has no row is
# named at the end.
# A figure is judged only when it is the median of at least five repetitions and
# the machine's load stayed within its core count; otherwise it shows "few runs"
# or "loaded" and never counts as met.
#   bench/scoreboard.sh TABLE RESULTS_FOLDER
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 TABLE RESULTS_FOLDER" >&2
  exit 2
fi
awk -F'\t' -v results="$2" -v minimumRepetitions=5 '
function unit_ns(u) { return u == "ns" ? 1 : u == "us" ? 1e3 : u == "ms" ? 1e6 : u == "s" ? 1e9 : 1 }
function value_of(line,    v) {
  v = line
  sub(/^ *"[a-z_]+": "?/, "", v)
  sub(/"?,?$/, "", v)
  return v
}
# A benchmark name without Google Benchmark'"'"'s run settings ("/real_time",
# "/iterations:2", ...), which are not variants: the name the table uses.
function variant_name(name,    n, parts, i, out) {
  n = split(name, parts, "/")
  out = parts[1]
  for (i = 2; i <= n; ++i)
    if (parts[i] !~ /^(real_time|manual_time|process_time|(iterations|repeats|threads|min_time|min_warmup_time):.*)$/)
      out = out "/" parts[i]
  return out
}
# Reads one executable'"'"'s results once; false when it did not run. Google
# Benchmark writes one key a line, each run an object closed by a line "}".
# Of a run with repetitions only the median is kept.
function load(exe,    file, line, name, aggregate, r, c, u, failed, repetitions, inLoad, key, after) {
  if (exe in ran) return ran[exe]
  file = results "/" exe ".json"
  ran[exe] = 0
  name = ""
  inLoad = 0
  while ((getline line < file) > 0) {
    ran[exe] = 1
    if (inLoad) {
      # The first figure of "load_avg": the one-minute load average at the start.
      if (line ~ /[0-9]/ && !(exe in startLoad)) { startLoad[exe] = line + 0 }
      if (line ~ /\]/) inLoad = 0
      continue
    }
    if (line ~ /^ *"load_avg": \[/) {
      inLoad = line !~ /\]/
      if (!inLoad) { key = line; sub(/^[^[]*\[/, "", key); startLoad[exe] = key + 0 }
    } else if (line ~ /^ *"num_cpus": /) {
      cores = value_of(line) + 0
    } else if (line ~ /^ *"run_name": "/) {
      name = variant_name(value_of(line)); aggregate = ""; failed = 0; repetitions = 1
    } else if (line ~ /^ *"aggregate_name": "/) {
      aggregate = value_of(line)
    } else if (line ~ /^ *"repetitions": /) {
      repetitions = value_of(line) + 0
    } else if (line ~ /^ *"time_unit": "/) {
      u = value_of(line)
    } else if (line ~ /^ *"real_time": /) {
      r = value_of(line)
    } else if (line ~ /^ *"cpu_time": /) {
      c = value_of(line)
    } else if (line ~ /^ *"error_occurred": true/) {
      failed = 1
    } else if (line ~ /^ *},?$/ && name != "") {
      key = exe SUBSEP name
      if (failed) {
        broken[key] = 1
      } else if (aggregate == "median" || (aggregate == "" && !(key in real))) {
        real[key] = r * unit_ns(u)
        cpu[key] = c * unit_ns(u)
        reps[key] = aggregate == "median" ? repetitions : 1
        if (!(key in listed)) { listed[key] = 1; names[exe] = names[exe] "\n" name }
      }
      name = ""
    }
  }
  close(file)
  if (ran[exe]) {
    ++executables
    file = results "/" exe ".load"
    if ((getline after < file) > 0) endLoad[exe] = after + 0
    close(file)
  }
  return ran[exe]
}
# The load average an executable ran under: the higher of its start and end.
function load_of(exe) {
  if (!(exe in startLoad)) return endLoad[exe] + 0
  if (!(exe in endLoad)) return startLoad[exe]
  return startLoad[exe] > endLoad[exe] ? startLoad[exe] : endLoad[exe]
}
function find(exe, bench) { return (exe, bench) in real && !((exe, bench) in broken) ? bench : "" }
# A time in the largest unit that keeps it at 1 or more.
function shown(ns) {
  if (ns >= 1e9) return sprintf("%.3g s", ns / 1e9)
  if (ns >= 1e6) return sprintf("%.3g ms", ns / 1e6)
  if (ns >= 1e3) return sprintf("%.3g us", ns / 1e3)
  return sprintf("%.3g ns", ns)
}
function row(workload, o, a, wall, c, goal, repetitions, machineLoad, verdict) {
  printf "%-58s %10s %10s %7s %7s %5s %4s %5s  %s\n", workload, o, a, wall, c, goal, repetitions, machineLoad, verdict
}
BEGIN {
  row("workload", "ours", "anchor", "wall", "cpu", "goal", "reps", "load", "verdict")
}
/^#/ || NF < 5 { next }
{
  exe = $1; workload = $2; ours = $3; anchor = $4; goal = $5
  # "wall" in the sixth column: the anchor runs in another process, so its CPU
  # time says nothing and only wall time is judged.
  wallOnly = $6 == "wall"
  if (!load(exe)) next
  used[exe, ours] = 1; used[exe, anchor] = 1
  shownGoal = goal == "-" ? "-" : goal "x"
  o = find(exe, ours)
  a = anchor == "-" ? "-" : find(exe, anchor)
  if (o == "" || a == "" || (a != "-" && (real[exe, a] <= 0 || cpu[exe, a] <= 0))) {
    row(workload, "-", "-", "-", "-", shownGoal, "-", "-", "no result")
    ++unjudged
    next
  }
  machineLoad = load_of(exe)
  repetitions = a == "-" || reps[exe, a] > reps[exe, o] ? reps[exe, o] : reps[exe, a]
  if (a == "-") {
    row(workload, shown(real[exe, o]), "-", "-", "-", "-", repetitions, sprintf("%.1f", machineLoad), "-")
    next
  }
  wall = real[exe, o] / real[exe, a]; c = cpu[exe, o] / cpu[exe, a]
  worst = wallOnly || wall > c ? wall : c
  verdict = "-"
  if (goal != "-") {
    ++goals
    if (cores > 0 && machineLoad > cores) { verdict = "loaded"; ++loaded }
    else if (repetitions < minimumRepetitions) { verdict = "few runs"; ++fewRuns }
    else if (worst <= goal + 0) { verdict = "met"; ++met }
    else verdict = "missed"
  }
  row(workload, shown(real[exe, o]), shown(real[exe, a]), sprintf("%.2fx", wall), wallOnly ? "-" : sprintf("%.2fx", c),
      shownGoal, repetitions, sprintf("%.1f", machineLoad), verdict)
}
END {
  printf "%d of %d goals met (wall and CPU time both within the goal, wall alone where CPU shows \"-\"; median of at least %d repetitions", met, goals, minimumRepetitions
  if (cores > 0) printf "; a load average above %d cores shows \"loaded\"", cores
  printf ")"
  if (loaded) printf "; %d on a loaded machine", loaded
  if (fewRuns) printf "; %d with too few repetitions", fewRuns
  if (unjudged) printf "; %d pairs without a result", unjudged
  printf "\n"
  # Every benchmark that ran belongs on the board.
  for (exe in ran) {
    if (!ran[exe]) continue
    n = split(names[exe], list, "\n")
    for (i = 2; i <= n; ++i)
      if (!((exe, list[i]) in used)) printf "no row in the table: %s %s\n", exe, list[i]
  }
}
' "$1"
