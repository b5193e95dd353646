#!/usr/bin/env bash
# startup_ms: from starting the program to its main window shown (median of
# seven runs); idle_cpu_percent: processor use of the program with nothing
# playing, over ten seconds after it settled.
set -euo pipefail
bin="${MELVORA_BUILD_DIR:-build-bench}/app/melvora"
[[ -x "$bin" ]] || { echo "no program at $bin" >&2; exit 1; }

# Folders of its own: a copy the user runs would take these starts over.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"

shown() { xwininfo -name "Melvora 1.2" 2>/dev/null | grep -q "IsViewable"; }

times=()
for _ in 1 2 3 4 5 6 7; do
  t0=$(date +%s%N)
  "$bin" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 2000); do
    if shown; then break; fi
    sleep 0.002
  done
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  times+=($(((t1 - t0) / 1000000)))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 4p)
echo "startup_ms: $median"

"$bin" >/dev/null 2>&1 &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
a=$(ticks)
sleep 10
b=$(ticks)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
awk -v a="$a" -v b="$b" -v hz="$hz" 'BEGIN { printf "idle_cpu_percent: %.2f\n", (b - a) * 100 / hz / 10 }'
