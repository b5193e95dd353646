#!/usr/bin/env bash
# Takes the README's screenshot of the main window under Xvfb:
# docs/main-window.png. Builds the program first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" && -z "${MELVORA_SHOT_XVFB:-}" ]]; then
  export MELVORA_SHOT_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
bash scripts/deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVORA_TESTS=OFF -DMELVORA_BENCH=OFF >/dev/null
cmake --build build --target melvora >/dev/null

# Start in a folder with a few song files so the browser lists something.
tmp=$(mktemp -d)
songs="$tmp/Karaoke"
mkdir -p "$songs"
trap 'rm -rf "$tmp"' EXIT
for name in "Blue Lantern.avi" "Paper Harbour.mpg" "Seven Rivers.dat" "Night Train.mpeg" "Morning Bells.mp4"; do
  : > "$songs/$name"
done
(cd "$songs" && exec "$OLDPWD/build/app/melvora") &
pid=$!
for _ in $(seq 1 500); do
  if xwininfo -name "Melvora 1.2" 2>/dev/null | grep -q IsViewable; then break; fi
  sleep 0.02
done
sleep 1.5
id=$(xwininfo -name "Melvora 1.2" | awk '/Window id:/ {print $4}')
import -window "$id" docs/main-window.png
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "docs/main-window.png"
