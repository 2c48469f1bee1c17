#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo game: in a window where
# there is a display, headless (SDL's offscreen driver, four seconds of play)
# where there is none.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
./build.sh -DKAVEL_TESTS=OFF
player="$(pwd)/build/kavel"
cd demo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "$@"
fi
echo "No display: playing the demo headless for four seconds."
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 "$player" --seconds 4 --log "$@" 2>"$log" || status=$?
if [ "$status" -eq 0 ]; then
  echo "Demo played: $(grep -E 'frames played' "$log" | tail -n 1 | sed 's/^kavel: //; s/ frames played in / frames in /'), exit status 0."
else
  cat "$log" >&2
  echo "Demo failed with exit status $status." >&2
fi
exit "$status"
