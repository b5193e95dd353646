#!/usr/bin/env bash
# version_ms: `melvora --version` from start to exit, with no display
# (median of ten runs); version_vs_qtpaths: the same against Qt's own
# `qtpaths6 --version` (a Qt Core tool), measured alike in the same run;
# version_libmpv_loaded / version_qt_gui_loaded: 1 when the dynamic loader
# loaded libmpv / Qt Gui for it (the windows and the media engine are a
# module the program loads only to open its windows).
set -euo pipefail
bin="${MELVORA_BUILD_DIR:-build-bench}/app/melvora"
reference=$(command -v qtpaths6 || echo /usr/lib/qt6/bin/qtpaths6)
[[ -x "$bin" && -x "$reference" ]] || { echo "no program at $bin or no qtpaths6" >&2; exit 1; }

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

# Both once first, so both are measured from the page cache.
nodisplay "$bin" --version >/dev/null
nodisplay "$reference" --version >/dev/null
ours=$(median_ms "$bin" --version)
theirs=$(median_ms "$reference" --version)
report=$(LD_DEBUG=files nodisplay "$bin" --version 2>&1 >/dev/null)
loaded() { if grep -q "file=$1" <<<"$report"; then echo 1; else echo 0; fi; }
echo "version_ms: $ours"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "version_vs_qtpaths: %.2f\n", a / b }'
echo "version_libmpv_loaded: $(loaded libmpv)"
echo "version_qt_gui_loaded: $(loaded libQt6Gui)"
