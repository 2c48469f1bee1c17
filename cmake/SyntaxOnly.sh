#!/usr/bin/env bash
# The compiler launcher of the source check (./check.sh): runs a compile as a
# syntax-only pass, which still writes the dependency file ninja reads, and
# leaves an empty object behind, so that ninja checks a source again only when
# it or a header it includes has changed. Other steps (a precompiled header,
# a link) never reach it: the check builds objects only.
set -euo pipefail
output=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && output=$argument
  previous=$argument
done
"$@" -fsyntax-only
if [ -n "$output" ]; then : >"$output"; fi
