#!/usr/bin/env bash
# version_ms: `melvora --version` from start to exit, with no display
# (median of ten runs); version_vs_qtpaths: the same against Qt's own
# `qtpaths6 --version`, measured alike in the same run;
# version_engines_started: media engines (mpv_create calls) those runs
# started; version_libmpv_mapped: 1 when the dynamic loader maps libmpv
# for it (the program links it; mapping starts nothing).
set -euo pipefail
build="${MELVORA_BUILD_DIR:-build-bench}"
bin="$build/app/melvora"
trap_lib="$build/bench/app/libbench_mpv_create_trap.so"
reference=$(command -v qtpaths6 || echo /usr/lib/qt6/bin/qtpaths6)
[[ -x "$bin" && -f "$trap_lib" && -x "$reference" ]] || { echo "no program, trap or qtpaths6 in $build" >&2; exit 1; }
log=$(mktemp)
rm -f "$log"
trap 'rm -f "$log"' EXIT

nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
# Median wall time in ms of ten runs of the command.
median_ms() {
  local times=() t0 t1
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    t0=$(date +%s%N)
    nodisplay "$@" >/dev/null
    t1=$(date +%s%N)
    times+=($((t1 - t0)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n '5p;6p' | awk '{ s += $1 } END { printf "%.1f", s / 2 / 1e6 }'
}

"$bin" --version >/dev/null  # warms the page cache as the reference's first run does
ours=$(LD_PRELOAD="$trap_lib" MELVORA_MPV_CREATE_LOG="$log" median_ms "$bin" --version)
theirs=$(median_ms "$reference" --version)
engines=0
[[ -f "$log" ]] && engines=$(wc -l <"$log")
mapped=0
LD_DEBUG=files nodisplay "$bin" --version 2>&1 >/dev/null | grep -q 'file=libmpv\.so' && mapped=1
echo "version_ms: $ours"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "version_vs_qtpaths: %.2f\n", a / b }'
echo "version_engines_started: $engines"
echo "version_libmpv_mapped: $mapped"
