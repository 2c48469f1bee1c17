#!/usr/bin/env bash
# Compiles every source file of the tree on its own with clang, as a
# syntax-only pass: what the unity batches of the normal build can hide (a
# file that compiles only because a neighbour in its batch included what it
# uses), code that GCC takes but clang refuses, and any warning of clang's
# (warnings are errors here, as in CI's build). The sanitizer build (batches
# of 4) and the clang build stay true with it. Not part of ./test.sh: a first
# check costs about twice the CPU time of the whole build and test run, which
# would take ./test.sh past 15 minutes on two cores. .ci/run calls it first.
# A later run checks again only the files that changed or include a header
# that did.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh clang
folder=build-check
cmake -S . -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DKAVEL_TESTS=ON -DKAVEL_UNITY=OFF -DKAVEL_SYNTAX_CHECK=ON -DKAVEL_WARNINGS_AS_ERRORS=ON >/dev/null
# The exact command of every object, taken from the build's own ninja file, as
# one ninja file of its own: the objects alone, without the links and steps
# the build orders before some of them.
mapfile -t objects < <(ninja -C "$folder" -t targets all | sed -n 's/^\([^:]*\.o\): C[A-Z]*_COMPILER_.*/\1/p')
ninja -C "$folder" -t commands -s "${objects[@]}" | awk '
  BEGIN { print "rule syntax\n  command = $cmd\n  depfile = $out.d\n  deps = gcc\n  description = $in" }
  {
    object = ""; source = ""
    for (i = 1; i < NF; ++i) {
      if ($i == "-o") object = $(i + 1)
      if ($i == "-c") source = $(i + 1)
    }
    gsub(/\$/, "$$")
    print "build " object ": syntax " source "\n  cmd = " $0
  }' >"$folder/check.ninja"
echo "check: ${#objects[@]} source files, each compiled on its own by clang"
log="$folder/check.log"
if ninja -C "$folder" -f check.ninja -k 0 >"$log" 2>&1; then
  echo "check: every source file compiles on its own with clang, without a warning ($(grep -c '^\[' "$log") checked afresh)"
else
  # Each failure as ninja reported it: the file, its command and clang's messages.
  grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2
  echo "check: the files named FAILED above do not compile on their own with clang, or draw a warning" >&2
  exit 1
fi
