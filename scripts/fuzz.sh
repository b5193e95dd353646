#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) from the code they fuzz and nothing else, and
# runs each for a share of a bounded time: the command parser, then the
# request server's decoding of what guests send. Fails on any crash or
# sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT="$ROOT/build-fuzz"
SECONDS_TO_RUN="${FUZZ_SECONDS:-60}"
# The minute split between the two targets.
PARSER_SECONDS=$(( (SECONDS_TO_RUN + 1) / 2 ))
REQUEST_SECONDS=$(( SECONDS_TO_RUN - PARSER_SECONDS ))
mkdir -p "$OUT/corpus" "$OUT/requests-corpus"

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

"$OUT/fuzz_mcicommand" -max_total_time="$PARSER_SECONDS" -max_len=512 -timeout=10 \
  -artifact_prefix="$OUT/" "$OUT/corpus"

# The request decoding: with Qt Core and Network (JSON, addresses), the
# catalog's id parser and what it stands on.
QT_FLAGS=$(pkg-config --cflags Qt6Core Qt6Network)
QT_LIBS=$(pkg-config --libs Qt6Core Qt6Network libarchive)
# shellcheck disable=SC2086
"$CXX" "${FLAGS[@]}" -fPIC -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_ASCII $QT_FLAGS \
  "$ROOT/requests/guestinput.cpp" "$ROOT/library/songcatalog.cpp" "$ROOT/library/songsearch.cpp" \
  "$ROOT/library/namingpattern.cpp" "$ROOT/common/pathcodec.cpp" "$ROOT/songfile/songsource.cpp" \
  "$ROOT/platform/folderreader.cpp" "$ROOT/tests/requests/fuzz_guestinput.cpp" \
  -o "$OUT/fuzz_guestinput" $QT_LIBS

rseed() { printf '%s' "$2" > "$OUT/requests-corpus/$1"; }
rseed request '{"song":"00112233445566778899aabbccddeeff","name":"Ann"}'
rseed walkin '{"name":"  Bob\u0007 "}'
rseed route '\001/t/0123456789abcdef0123456789abcdef/request'
rseed search '/t/0123456789abcdef0123456789abcdef/search'
rseed host '[fd00::20]:80'
rseed host4 '192.168.1.20:8080'
rseed text 'Beyonc\xc3\xa9 \xe2\x80\xae<b>x</b>'

"$OUT/fuzz_guestinput" -max_total_time="$REQUEST_SECONDS" -max_len=4096 -timeout=10 \
  -artifact_prefix="$OUT/requests-" "$OUT/requests-corpus"
