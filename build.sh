#!/usr/bin/env bash
# Configures and builds Kavel into build/. Extra arguments go to cmake.
# Warnings are errors only when KAVEL_WARNINGS_AS_ERRORS=ON is in the
# environment (CI sets it); it is given on every configure, so that a value
# cached by an earlier build never carries over to this one.
set -euo pipefail
cd "$(dirname "$0")"
cmake -S . -B build -G Ninja -DKAVEL_WARNINGS_AS_ERRORS="${KAVEL_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
cmake --build build -j "$(nproc)"
