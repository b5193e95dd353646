#!/usr/bin/env bash
# Builds the command-parser fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) from the parser and nothing else, and runs it
# for a bounded time. Fails on any crash or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT="$ROOT/build-fuzz"
SECONDS_TO_RUN="${FUZZ_SECONDS:-60}"
mkdir -p "$OUT/corpus"

CXX="${CXX_FUZZ:-clang++}"
FLAGS=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -Wall -Wextra -I"$ROOT")
"$CXX" "${FLAGS[@]}" \
  "$ROOT/movie/mcicommand.cpp" "$ROOT/movie/mcierrors.cpp" \
  "$ROOT/tests/movie/fuzz_mcicommand.cpp" -o "$OUT/fuzz_mcicommand"

# Seeds: the texts the movie class sends, and a few malformed ones.
seed() { printf '%s' "$2" > "$OUT/corpus/$1"; }
seed open 'open "/media/My Song.mpg" type mpegvideo alias movie parent 1234 style child '
seed play 'play movie from -300 fullscreen wait'
seed status 'status movie nominal frame rate wait'
seed set 'set movie audio left off'
seed put 'put movie window at 10 20 320 240'
seed seek 'seek movie to start'
seed quotes 'open ""/a.mpg"" type mpegvideo'
seed setaudio 'setaudio movie right volume to 1000'

"$OUT/fuzz_mcicommand" -max_total_time="$SECONDS_TO_RUN" -max_len=512 -timeout=10 \
  -artifact_prefix="$OUT/" "$OUT/corpus"
