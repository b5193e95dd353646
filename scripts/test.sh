#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite (real-window
# tests under Xvfb when no display is set), builds the Debian package and
# checks it, then runs the parser fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The benchmarks are built too (not run), so a change that breaks one shows
# here.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELVORA_SANITIZE=ON -DMELVORA_BENCH=ON -DMELVORA_WERROR=ON
cmake --build build-test

run() {
  if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}
# A window manager under load can lose a race with a window test now and
# then; a test that fails twice in a row is a real failure.
run ctest --test-dir build-test --output-on-failure --timeout 900 --repeat until-pass:2

# The package, optimised in its own build folder, checked as Debian and the
# desktop see it.
deb=$(bash scripts/package.sh)
bash scripts/check-package.sh "$deb"

if [[ -x scripts/fuzz.sh ]]; then
  bash scripts/fuzz.sh
fi
