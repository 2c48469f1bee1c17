#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo game: in a window with
# the keyboard where there is a display; headless (SDL's offscreen driver) where
# there is none, replaying the recorded input in demo/demo_input.txt with a
# fixed 0.02 s frame until the round ends by itself (at most 40 s of frame
# time), then printing the score and a one-line summary.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
./build.sh -DKAVEL_TESTS=OFF
player="$(pwd)/build/kavel"
cd demo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "$@"
fi
replay=()
if [ -f demo_input.txt ]; then
  echo "No display: playing the demo headless with its recorded input."
  replay=(--replay demo_input.txt --fixed-step 0.02)
else
  echo "No display and no recorded input: playing the demo headless for four seconds."
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 \
  "$player" --seconds "$([ ${#replay[@]} -gt 0 ] && echo 40 || echo 4)" --log "${replay[@]}" "$@" 2>"$log" || status=$?
score="$(grep -o 'round over: score [0-9-]*' "$log" | tail -n 1 | sed 's/.* //')" || true
played="$(grep -E 'frames played' "$log" | tail -n 1 | sed 's/^.*kavel: //; s/ frames played in / frames, /')" || true
if [ -n "$score" ]; then
  echo "Score: $score"
elif [ ${#replay[@]} -gt 0 ]; then
  echo "Score: none (the round did not end)"
fi
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
fi
echo "Demo played: ${played:-no frames}, exit status $status."
exit "$status"
