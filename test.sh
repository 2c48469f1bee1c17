#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
./build.sh -DKAVEL_TESTS=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
