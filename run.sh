#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo game.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
./build.sh -DKAVEL_TESTS=OFF
echo "Kavel is built, but the game player does not exist yet: there is no demo to play."
echo "Run ./test.sh to run the tests."
